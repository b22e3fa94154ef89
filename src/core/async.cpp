/*
 * Builds the shared pool of four threads on first use and never deletes it.
 */
#include "core/async.h"

namespace tavro {

QThreadPool& servicePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

}  // namespace tavro
