// The shop's files and folders are kept to their owner on Linux: group and others lose every
// right, the owner keeps exactly the rights it had.
#include "core/errors.h"
#include "core/platform/environment.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <sys/stat.h>

namespace tavro::platform {
namespace {

QString path(const char* name) {
    return QDir(test::testRoot()).absoluteFilePath(QString::fromUtf8(name));
}

// The mask 07777 drops the file type but keeps the set-id and sticky bits, so a stray special bit
// also fails a comparison. A failed stat is reported with EXPECT because ASSERT cannot be used in
// a function that returns a value.
mode_t modeOf(const QString& p) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0) << p.toStdString();
    return st.st_mode & 07777;
}

// A failed ASSERT here leaves only this helper; the calling test goes on with the failure
// recorded.
void setMode(const QString& p, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode), 0) << p.toStdString();
}

// With the fixture's zero mask a new file starts with mode 0666, open to everybody.
void write(const QString& p, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A permissive creation mask, as a desktop session may have, must not leak into new files.
class PrivateFiles : public ::testing::Test {
  protected:
    // The mask belongs to the whole process, so the old one is kept and put back for the tests
    // that follow.
    PrivateFiles() : mask_(::umask(0)) {}
    ~PrivateFiles() override { ::umask(mask_); }

  private:
    mode_t mask_;
};

TEST_F(PrivateFiles, FoldersAreMadeOrTightened) {
    const QString nested = path("made/inner");
    makePrivateFolder(nested);
    EXPECT_EQ(modeOf(nested), 0700u);

    // An existing folder must be tightened too: 0775 becomes 0700.
    const QString open = path("open");
    ASSERT_TRUE(QDir().mkpath(open));
    setMode(open, 0775);
    makePrivateFolder(open);
    EXPECT_EQ(modeOf(open), 0700u);
}

TEST_F(PrivateFiles, RestrictingTakesOnlyTheGroupsAndOthersRights) {
    // The expected mode is the old one with the last two octal digits cleared. 0444 must become
    // 0400, not 0600, since the owner gains no right.
    const struct {
        const char* name;
        mode_t before;
        mode_t after;
    } cases[] = {
        {"readable by all", 0644, 0600},
        {"open to all", 0666, 0600},
        {"read-only by its owner's choice", 0444, 0400},
        {"already private", 0600, 0600},
    };
    const QString folder = path("restricted");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The folder is loosened again on each pass, because restricting a file also closes the
        // folder that holds it.
        setMode(folder, 0755);
        const QString file = folder + QStringLiteral("/") + QString::fromUtf8(c.name);
        write(file, "x");
        setMode(file, c.before);

        restrictToOwner(file);

        EXPECT_EQ(modeOf(file), c.after);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    // A missing file is no error.
    EXPECT_NO_THROW(restrictToOwner(folder + QStringLiteral("/missing")));
}

TEST_F(PrivateFiles, ACreatedFileIsPrivateFromTheStartAndAnExistingOneKeepsItsBytes) {
    ASSERT_TRUE(QDir().mkpath(path("created")));
    const QString fresh = path("created/fresh.sqlite");
    createPrivateFile(fresh);
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(QFile(fresh).size(), 0);

    // Creating over an existing file must tighten its mode without truncating it.
    const QString existing = path("created/existing.sqlite");
    write(existing, "kept");
    setMode(existing, 0644);
    createPrivateFile(existing);
    EXPECT_EQ(modeOf(existing), 0600u);
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept"));

    // The parent folder is not created on the way; its absence raises StateError.
    EXPECT_THROW(createPrivateFile(path("no/such/folder/file")), StateError);
}

}  // namespace
}  // namespace tavro::platform
#endif
