#!/usr/bin/env python3
"""Writes the table code (row records, partial rows, table objects and the database base
class) from the table definitions in src/core/database/schema/*.toml.

What follows from a table's name is not written in its definition: the table object
(`document_lines` -> DocumentLinesTable), the getter (documentLines), the partial row
(DocumentLinesCompanion) and the place in the schema list (the file name's number). Nor is
what follows from a column: the boolean CHECK, the reference text built from
`references = {table, on_delete}`, and the condition of an added column (its table existed
before the upgrade ran)."""

import argparse
import glob
import os
import sys
import tomllib

CPP_TYPES = {"text": "QString", "integer": "int64_t", "boolean": "bool", "datetime": "QDateTime"}
KINDS = {"text": "Text", "integer": "Integer", "boolean": "Boolean", "datetime": "DateTime"}
RESERVED = {"actualTableName", "aliasedName", "columns", "primaryKey", "uniqueKeys", "schema",
            "attachedDatabase", "hash", "validateIntegrity", "selectAllSql", "writeSql",
            "updateSql", "deleteSql", "filteredSql", "replaceSql", "replaceOrder", "columnList",
            "readRow", "readValues", "map", "createAlias", "toColumns", "toString", "copyWith",
            "insert", "rowid", "tableSchema"}


def camel(name):
    parts = name.split("_")
    return parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def default_literal(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return "'" + value.replace("'", "''") + "'"
    raise ValueError(f"unsupported default {value!r}")


def pascal(name):
    return "".join(p[:1].upper() + p[1:] for p in name.split("_"))


TABLE_KEYS = {"sql", "row", "created_in", "primary_key", "unique_keys", "partial_row", "copy_with",
              "insert_factory", "column", "index"}
COLUMN_KEYS = {"name", "kind", "nullable", "default", "unique", "references", "added_in"}
ON_DELETE = {"cascade": " ON DELETE CASCADE"}


def load(schema_dir):
    tables = []
    for path in sorted(glob.glob(os.path.join(schema_dir, "*.toml"))):
        with open(path, "rb") as f:
            t = tomllib.load(f)
        for key in t.keys() - TABLE_KEYS:
            sys.exit(f"{path}: unknown key {key}")
        # The file name gives the place in the schema list: "07_document_lines.toml".
        prefix, _, rest = os.path.basename(path).partition("_")
        if not prefix.isdigit() or rest != t["sql"] + ".toml":
            sys.exit(f"{path}: the file name is not NN_{t['sql']}.toml")
        t["file"] = path
        t["position"] = int(prefix)
        t["object"] = pascal(t["sql"]) + "Table"
        t["getter"] = camel(t["sql"])
        t.setdefault("partial_row", False)
        if t["partial_row"]:
            t["companion"] = pascal(t["sql"]) + "Companion"
        t.setdefault("unique_keys", [])
        t.setdefault("copy_with", False)
        t.setdefault("index", [])
        t.setdefault("insert_factory", False)
        for key in ("partial_row", "copy_with", "insert_factory"):
            if not isinstance(t[key], bool):
                sys.exit(f"{path}: {key} is true or false")
        if t["insert_factory"] and not t["partial_row"]:
            sys.exit(f"{path}: an insert factory needs the partial row")
        if t["created_in"] < 1:
            sys.exit(f"{path}: created_in must be 1 or more")
        cols = t["column"]
        for c in cols:
            for key in c.keys() - COLUMN_KEYS:
                sys.exit(f"{path}: {c['name']}: unknown key {key}")
            c["field"] = camel(c["name"])
            c.setdefault("nullable", False)
            c.setdefault("added_in", 0)
            if c["kind"] not in CPP_TYPES:
                sys.exit(f"{path}: unknown kind {c['kind']}")
            if c["field"] in RESERVED:
                sys.exit(f"{path}: field name {c['field']} clashes with the table code")
            if c["nullable"] and "default" in c:
                sys.exit(f"{path}: {c['name']} allows NULL and has a default")
            if c["added_in"] and c["added_in"] <= t["created_in"]:
                sys.exit(f"{path}: {c['name']} is added before or with its table")
            if "references" in c and c["references"].keys() - {"table", "on_delete"}:
                sys.exit(f"{path}: {c['name']}: references takes table and on_delete")
            if c.get("references", {}).get("on_delete", "cascade") not in ON_DELETE:
                sys.exit(f"{path}: {c['name']}: on_delete must be one of {sorted(ON_DELETE)}")
        if len(cols) > 62:
            sys.exit(f"{path}: more than 62 columns; the statement cache keys a bit per column")
        names = [c["name"] for c in cols]
        for key in [t["primary_key"], *t["unique_keys"]] + [i["columns"] for i in t["index"]]:
            for k in key:
                if k not in names:
                    sys.exit(f"{path}: key column {k} is not a column")
        tables.append(t)
    tables.sort(key=lambda t: t["position"])
    positions = [t["position"] for t in tables]
    if positions != list(range(1, len(tables) + 1)):
        sys.exit(f"schema positions are not 1..{len(tables)}: {positions}")
    by_name = {t["sql"]: t for t in tables}
    for t in tables:
        for c in t["column"]:
            c["constraint"] = constraint(c, by_name, t["file"])
    return tables


def constraint(c, by_name, where):
    """The column's constraint text: at most one of UNIQUE, the boolean CHECK and a reference."""
    parts = []
    if c.get("unique"):
        parts.append("UNIQUE")
    if c["kind"] == "boolean":
        parts.append(f'CHECK ("{c["name"]}" IN (0, 1))')
    if "references" in c:
        ref = c["references"]
        parent = by_name.get(ref["table"])
        if parent is None:
            sys.exit(f"{where}: {c['name']} references the unknown table {ref['table']}")
        if len(parent["primary_key"]) != 1:
            sys.exit(f"{where}: {c['name']} references {ref['table']}, whose key has two columns")
        parts.append(f"REFERENCES {ref['table']} ({parent['primary_key'][0]})" +
                     ON_DELETE.get(ref.get("on_delete"), ""))
    if len(parts) > 1:
        sys.exit(f"{where}: {c['name']} has more than one constraint")
    return parts[0] if parts else None


def value_type(c):
    t = CPP_TYPES[c["kind"]]
    return f"std::optional<{t}>" if c["nullable"] else t


def member_init(c):
    if c["nullable"]:
        return ""
    return {"integer": " = 0", "boolean": " = false"}.get(c["kind"], "")


def delete_rules(tables):
    return [(c["references"]["table"], t["sql"]) for t in tables for c in t["column"]
            if c.get("references", {}).get("on_delete") == "cascade"]


def header(tables):
    out = ["// Generated by tools/gen_tables.py from src/core/database/schema; do not edit.",
           "#pragma once", "", '#include "core/database/database.h"', "",
           "#include <QDateTime>", "#include <QString>", "", "#include <cstdint>",
           "#include <memory>", "#include <optional>", "#include <vector>", "",
           "namespace tavro {", ""]
    for t in tables:
        row, cols = t["row"], t["column"]
        out.append(f"// Row of \"{t['sql']}\".")
        out.append(f"struct {row} {{")
        for c in cols:
            out.append(f"    {value_type(c)} {c['field']}{member_init(c)};")
        out.append("")
        out.append("    db::ColumnMap toColumns(bool omitNulls) const;")
        out.append(f"    bool operator==(const {row}& other) const = default;")
        out.append("    size_t hash() const;")
        out.append("    QString toString() const;")
        if t["copy_with"]:
            out.append("")
            out.append("    // Fields to replace: a nullable one as a present-or-absent value, so a copy can clear it.")
            out.append("    struct Changes {")
            for c in cols:
                base = CPP_TYPES[c["kind"]]
                typ = f"db::Value<std::optional<{base}>>" if c["nullable"] else f"std::optional<{base}>"
                # Initialized, so that a designated initializer may leave it out.
                out.append(f"        {typ} {c['field']}{{}};")
            out.append("    };")
            out.append(f"    {row} copyWith(const Changes& changes) const;")
        out.append("};")
        out.append("")
        if "companion" in t:
            comp = t["companion"]
            out.append(f"// Partial row of \"{t['sql']}\": every field absent unless given.")
            out.append(f"struct {comp} {{")
            for c in cols:
                out.append(f"    db::Value<{value_type(c)}> {c['field']}{{}};")
            out.append("    db::Value<int64_t> rowid{};")
            out.append("")
            if t["insert_factory"]:
                req = [c for c in cols if not c["nullable"] and "default" not in c]
                args = ", ".join(f"{value_type(c)} {c['field']}" for c in req)
                out.append("    // The columns required on insert present; set optional ones afterwards.")
                out.append(f"    static {comp} insert({args});")
            out.append("    db::ColumnMap toColumns() const;")
            out.append("    QString toString() const;")
            out.append("};")
            out.append("")
        obj = t["object"]
        out.append(f"class {obj} final : public db::TableInfo {{")
        out.append("public:")
        out.append(f"    using Row = {row};")
        if "companion" in t:
            out.append(f"    using Companion = {t['companion']};")
        out.append(f"    explicit {obj}(const db::Database* db, QString alias = {{}});")
        out.append("    static const db::TableSchema& tableSchema();")
        out.append("")
        for i, c in enumerate(cols):
            out.append(f"    const db::Column<{CPP_TYPES[c['kind']]}> {c['field']}{{{i}, {c_string(c['name'])}}};")
        out.append("")
        out.append("    // The row that `columns` finds in a statement's current row; without it, the columns")
        out.append("    // in column order from the first position on.")
        out.append(f"    {row} readRow(const db::StatementRow& row, const db::ColumnReader& columns) const;")
        out.append(f"    {row} readRow(const db::StatementRow& row) const {{ return readRow(row, db::ColumnReader(*this)); }}")
        out.append(f"    {row} map(const db::ResultRow& row, const QString& tablePrefix = {{}}) const;")
        out.append(f"    std::unique_ptr<{obj}> createAlias(const QString& alias) const;")
        out.append("    using db::TableInfo::validateIntegrity;")
        out.append(f"    void validateIntegrity(const {row}& row, bool isInserting) const;")
        if "companion" in t:
            out.append(f"    void validateIntegrity(const {t['companion']}& row, bool isInserting) const;")
        out.append("")
        out.append("private:")
        out.append("    // Values in column order.")
        out.append(f"    {row} readValues(const db::SqlValue* values) const;")
        out.append("};")
        out.append("")
    out.append("// The generated part of the database: one table object per table, the schema list and")
    out.append("// the delete rules the watchers follow.")
    out.append("class AppDatabaseBase : public db::Database {")
    out.append("public:")
    out.append("    explicit AppDatabaseBase(std::unique_ptr<db::Executor> executor);")
    latest = max([t["created_in"] for t in tables] + [c["added_in"] for t in tables for c in t["column"]])
    out.append("    // The last upgrade block that creates a table or adds a column.")
    out.append(f"    static constexpr int latestSchemaBlock = {latest};")
    out.append("")
    out.append("    // Queued work still reads the table objects, so it finishes before they go.")
    out.append("    ~AppDatabaseBase() override { close(); }")
    out.append("")
    for t in tables:
        out.append(f"    const {t['object']}& {t['getter']}() const {{ return *{t['getter']}_; }}")
    out.append("")
    out.append(f"    // The {len(tables)} table objects in schema order, which is also the order of creation.")
    out.append("    std::vector<const db::TableInfo*> allSchemaEntities() const;")
    out.append("    static const std::vector<const db::TableSchema*>& allSchemas();")
    out.append("    const std::vector<db::DeleteRule>& deleteRules() const override;")
    out.append("")
    out.append("private:")
    for t in tables:
        out.append(f"    std::unique_ptr<{t['object']}> {t['getter']}_;")
    out.append("};")
    out.append("")
    out.append("}  // namespace tavro")
    out.append("")
    return "\n".join(out)


def source(tables):
    out = ["// Generated by tools/gen_tables.py from src/core/database/schema; do not edit.",
           '#include "core/database/app_database_g.h"', "", "#include <QHash>", "",
           "namespace tavro {", "", "namespace {",
           "template <class T>",
           "size_t hashOf(const T& v) { return qHash(v); }",
           "template <class T>",
           "size_t hashOf(const std::optional<T>& v) { return v ? qHash(*v) + 1 : 0; }",
           "}  // namespace", ""]
    for t in tables:
        row, cols, obj = t["row"], t["column"], t["object"]
        # schema
        out.append(f"const db::TableSchema& {obj}::tableSchema() {{")
        out.append("    static const db::TableSchema schema{")
        out.append(f"        {c_string(t['sql'])}, {t['created_in']},")
        out.append("        {")
        for c in cols:
            dflt = c_string(default_literal(c["default"])) if "default" in c else "nullptr"
            con = c_string(c["constraint"]) if c["constraint"] else "nullptr"
            out.append(f"            {{{c_string(c['name'])}, {c_string(c['field'])}, db::ColumnKind::{KINDS[c['kind']]}, "
                       f"{'true' if c['nullable'] else 'false'}, {dflt}, {con}, {c['added_in']}}},")
        out.append("        },")
        names = [c["name"] for c in cols]
        pk = ", ".join(str(names.index(k)) for k in t["primary_key"])
        out.append(f"        {{{pk}}},")
        uks = ", ".join("{" + ", ".join(str(names.index(k)) for k in key) + "}" for key in t["unique_keys"])
        out.append(f"        {{{uks}}},")
        idx = ", ".join("{" + c_string(i["name"]) + ", {" + ", ".join(str(names.index(k)) for k in i["columns"]) + "}}" for i in t["index"])
        out.append(f"        {{{idx}}},")
        out.append("    };")
        out.append("    return schema;")
        out.append("}")
        out.append("")
        # row record
        out.append(f"db::ColumnMap {row}::toColumns(bool omitNulls) const {{")
        out.append("    db::ColumnMap m;")
        out.append(f"    m.reserve({len(cols)});")
        for i, c in enumerate(cols):
            f, n = c["field"], c_string(c["name"])
            if c["nullable"]:
                out.append(f"    if ({f}) m.push_back({{{i}, {n}, db::toSql(*{f})}});")
                out.append(f"    else if (!omitNulls) m.push_back({{{i}, {n}, db::SqlValue{{}}}});")
            else:
                out.append(f"    m.push_back({{{i}, {n}, db::toSql({f})}});")
        if not any(c["nullable"] for c in cols):
            out.append("    (void)omitNulls;")
        out.append("    return m;")
        out.append("}")
        out.append("")
        out.append(f"size_t {row}::hash() const {{")
        out.append("    size_t h = 17;")
        for c in cols:
            out.append(f"    h = h * 31 + hashOf({c['field']});")
        out.append("    return h;")
        out.append("}")
        out.append("")
        out.append(f"QString {row}::toString() const {{")
        parts = " + QStringLiteral(\", \") + ".join(
            f"QStringLiteral(\"{c['field']}: \") + db::describe({c['field']})" for c in cols)
        out.append(f"    return QStringLiteral(\"{row}(\") + {parts} + QStringLiteral(\")\");")
        out.append("}")
        out.append("")
        if t["copy_with"]:
            out.append(f"{row} {row}::copyWith(const Changes& c) const {{")
            out.append(f"    {row} r = *this;")
            for c in cols:
                f = c["field"]
                if c["nullable"]:
                    out.append(f"    if (c.{f}.present()) r.{f} = c.{f}.value();")
                else:
                    out.append(f"    if (c.{f}) r.{f} = *c.{f};")
            out.append("    return r;")
            out.append("}")
            out.append("")
        if "companion" in t:
            comp = t["companion"]
            if t["insert_factory"]:
                req = [c for c in cols if not c["nullable"] and "default" not in c]
                args = ", ".join(f"{value_type(c)} {c['field']}" for c in req)
                out.append(f"{comp} {comp}::insert({args}) {{")
                out.append(f"    {comp} c;")
                for c in req:
                    out.append(f"    c.{c['field']} = std::move({c['field']});")
                out.append("    return c;")
                out.append("}")
                out.append("")
            out.append(f"db::ColumnMap {comp}::toColumns() const {{")
            out.append("    db::ColumnMap m;")
            present = " + ".join(f"{c['field']}.present()" for c in cols)
            out.append(f"    m.reserve(static_cast<size_t>({present}));")
            for i, c in enumerate(cols):
                f, n = c["field"], c_string(c["name"])
                out.append(f"    if ({f}.present()) m.push_back({{{i}, {n}, db::toSql({f}.value())}});")
            out.append("    return m;")
            out.append("}")
            out.append("")
            out.append(f"QString {comp}::toString() const {{")
            parts = " + QStringLiteral(\", \") + ".join(
                f"QStringLiteral(\"{c['field']}: \") + db::describe({c['field']})" for c in cols)
            out.append(f"    return QStringLiteral(\"{comp}(\") + {parts} + QStringLiteral(\", rowid: \") + db::describe(rowid) + QStringLiteral(\")\");")
            out.append("}")
            out.append("")
        # table object
        out.append(f"{obj}::{obj}(const db::Database* db, QString alias) : db::TableInfo(tableSchema(), db, std::move(alias)) {{}}")
        out.append("")
        out.append(f"{row} {obj}::readValues(const db::SqlValue* v) const {{")
        out.append(f"    return {row}{{")
        for i, c in enumerate(cols):
            reader = ("readNullable" if c["nullable"] else "read") + KINDS[c["kind"]]
            out.append(f"        db::{reader}(v[{i}], {c_string(c['name'])}),")
        out.append("    };")
        out.append("}")
        out.append("")
        out.append(f"{row} {obj}::readRow(const db::StatementRow& r, const db::ColumnReader& c) const {{")
        out.append(f"    return {row}{{")
        for i, c in enumerate(cols):
            kind = KINDS[c["kind"]]
            reader = "nullable" + kind if c["nullable"] else kind[0].lower() + kind[1:]
            out.append(f"        c.{reader}(r, {i}),")
        out.append("    };")
        out.append("}")
        out.append("")
        out.append(f"{row} {obj}::map(const db::ResultRow& row, const QString& tablePrefix) const {{")
        out.append(f"    std::vector<db::SqlValue> values;")
        out.append(f"    values.reserve({len(cols)});")
        out.append("    for (const auto& c : columns()) {")
        out.append("        const QString name = QString::fromUtf8(c.name);")
        out.append("        values.push_back(row.value(tablePrefix.isEmpty() ? name : tablePrefix + QLatin1Char('.') + name));")
        out.append("    }")
        out.append("    return readValues(values.data());")
        out.append("}")
        out.append("")
        out.append(f"std::unique_ptr<{obj}> {obj}::createAlias(const QString& alias) const {{")
        out.append(f"    return std::make_unique<{obj}>(attachedDatabase(), alias);")
        out.append("}")
        out.append("")
        out.append(f"void {obj}::validateIntegrity(const {row}& row, bool isInserting) const {{")
        out.append("    validateIntegrity(row.toColumns(true), isInserting, [&] { return row.toString(); });")
        out.append("}")
        out.append("")
        if "companion" in t:
            out.append(f"void {obj}::validateIntegrity(const {t['companion']}& row, bool isInserting) const {{")
            out.append("    validateIntegrity(row.toColumns(), isInserting, [&] { return row.toString(); });")
            out.append("}")
            out.append("")
    # database base
    out.append("AppDatabaseBase::AppDatabaseBase(std::unique_ptr<db::Executor> executor)")
    out.append("    : db::Database(std::move(executor)),")
    inits = [f"      {t['getter']}_(std::make_unique<{t['object']}>(this))" for t in tables]
    out.append(",\n".join(inits) + " {}")
    out.append("")
    out.append("std::vector<const db::TableInfo*> AppDatabaseBase::allSchemaEntities() const {")
    out.append("    return {" + ", ".join(f"{t['getter']}_.get()" for t in tables) + "};")
    out.append("}")
    out.append("")
    out.append("const std::vector<const db::TableSchema*>& AppDatabaseBase::allSchemas() {")
    out.append("    static const std::vector<const db::TableSchema*> schemas{")
    for t in tables:
        out.append(f"        &{t['object']}::tableSchema(),")
    out.append("    };")
    out.append("    return schemas;")
    out.append("}")
    out.append("")
    out.append("const std::vector<db::DeleteRule>& AppDatabaseBase::deleteRules() const {")
    out.append("    static const std::vector<db::DeleteRule> rules{")
    for parent, child in delete_rules(tables):
        out.append(f"        {{{c_string(parent)}, {c_string(child)}}},")
    out.append("    };")
    out.append("    return rules;")
    out.append("}")
    out.append("")
    out.append("}  // namespace tavro")
    out.append("")
    return "\n".join(out)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                os.utime(path)
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--schema", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    tables = load(args.schema)
    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, "app_database_g.h"), header(tables))
    write_if_changed(os.path.join(args.out, "app_database_g.cpp"), source(tables))


if __name__ == "__main__":
    main()
