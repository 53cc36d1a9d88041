/*
 * Builds and maintains the dictionary layer of a SQLite-backed service database. schema() and
 * upgrade() create or migrate the standin_ tables in main, which hold owned objects, compile
 * errors, sequences, identity columns, constraints and dependencies. installViews() then prepares
 * one connection: it registers SQL functions and the standin_lines table-valued function, and
 * creates TEMP views that show those tables under USER_, ALL_ and DBA_ names, next to fixed V$,
 * NLS and tablespace views. The views read main.standin_* at query time, so those tables must
 * exist before the views are queried. The session functions read the ServiceDb given to
 * installViews, so USER_ views filter by whoever is the session user when a query runs.
 */
#include "Dictionary.h"

#include "ServiceDb.h"
#include "TextUtil.h"

#include <sqlite3.h>
#include <vector>

namespace {

// Must equal the user_version that kSchema sets at its end. Once kSchema has run, upgrade() sees
// this version and returns at once.
const int kVersion = 2;

// Every statement uses IF NOT EXISTS, so running it again on an existing database is harmless.
// standin_objects is keyed by owner, name and type, so one owner may hold a table and an index
// with the same name. sqlname links a dictionary row to its SQLite object, and the NOCASE index
// makes case-insensitive lookups by that name fast.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS standin_users(name TEXT PRIMARY KEY, password TEXT NOT NULL,"
    " created DATE DEFAULT (datetime('now','localtime')));"
    "CREATE TABLE IF NOT EXISTS standin_objects(owner TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,"
    " status TEXT NOT NULL DEFAULT 'VALID', source TEXT, sqlname TEXT, target TEXT, detail TEXT,"
    " object_id INTEGER, created DATE DEFAULT (datetime('now','localtime')),"
    " last_ddl DATE DEFAULT (datetime('now','localtime')), PRIMARY KEY(owner, name, type));"
    "CREATE INDEX IF NOT EXISTS standin_objects_sqlname ON standin_objects(sqlname COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS standin_errors(owner TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,"
    " sequence INTEGER, line INTEGER, position INTEGER, text TEXT, attribute TEXT, message_number INTEGER);"
    "CREATE TABLE IF NOT EXISTS standin_sequences(name TEXT PRIMARY KEY, next_value INTEGER NOT NULL,"
    " increment INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS standin_identity(table_name TEXT NOT NULL, column_name TEXT NOT NULL,"
    " generation TEXT NOT NULL, sequence_name TEXT NOT NULL, PRIMARY KEY(table_name, column_name));"
    "CREATE TABLE IF NOT EXISTS standin_constraints(owner TEXT NOT NULL, name TEXT NOT NULL,"
    " table_name TEXT NOT NULL, type TEXT NOT NULL, columns TEXT NOT NULL, column_list TEXT,"
    " index_name TEXT NOT NULL DEFAULT '', own_index TEXT NOT NULL DEFAULT '',"
    " status TEXT NOT NULL DEFAULT 'ENABLED', validated TEXT NOT NULL DEFAULT 'VALIDATED',"
    " defer_mode TEXT NOT NULL DEFAULT 'NOT DEFERRABLE', defer_state TEXT NOT NULL DEFAULT 'IMMEDIATE',"
    " rely TEXT, r_owner TEXT, r_name TEXT, r_table TEXT, r_columns TEXT, delete_rule TEXT, condition TEXT,"
    " generated TEXT NOT NULL DEFAULT 'USER NAME', PRIMARY KEY(owner, name));"
    "CREATE TABLE IF NOT EXISTS standin_dependencies(owner TEXT NOT NULL, name TEXT NOT NULL,"
    " type TEXT NOT NULL, ref_owner TEXT NOT NULL, ref_name TEXT NOT NULL);"
    "PRAGMA user_version = 2;";

// What an Oracle database of the banner's release reports about itself.
const char* kFixedViews =
    "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;"
    "CREATE TEMP VIEW DATABASE_PROPERTIES AS SELECT column1 AS PROPERTY_NAME, column2 AS PROPERTY_VALUE,"
    " column3 AS DESCRIPTION FROM (VALUES"
    " ('DICT.BASE', '2', 'dictionary base tables version #'),"
    " ('DEFAULT_TEMP_TABLESPACE', 'TEMP', 'Name of default temporary tablespace'),"
    " ('DEFAULT_PERMANENT_TABLESPACE', 'USERS', 'Name of default permanent tablespace'),"
    " ('DEFAULT_EDITION', 'ORA$BASE', 'Name of the database default edition'),"
    " ('DEFAULT_TBS_TYPE', 'SMALLFILE', 'Default tablespace type'),"
    " ('NLS_LANGUAGE', 'AMERICAN', 'Language'), ('NLS_TERRITORY', 'AMERICA', 'Territory'),"
    " ('NLS_CHARACTERSET', 'AL32UTF8', 'Character set'),"
    " ('NLS_NCHAR_CHARACTERSET', 'AL16UTF16', 'NCHAR Character set'),"
    " ('NLS_RDBMS_VERSION', '23.0.0.0.0', 'RDBMS version for NLS parameters'),"
    " ('DBTIMEZONE', '+00:00', 'DB time zone'), ('GLOBAL_DB_NAME', upper(standin_service()), 'Global "
    "database name'),"
    " ('MAX_STRING_SIZE', 'STANDARD', 'MAX_STRING_SIZE parameter used for dictionary metadata'));"
    "CREATE TEMP VIEW NLS_DATABASE_PARAMETERS AS SELECT column1 AS PARAMETER, column2 AS VALUE FROM (VALUES"
    " ('NLS_RDBMS_VERSION', '23.0.0.0.0'), ('NLS_NCHAR_CONV_EXCP', 'FALSE'), ('NLS_LENGTH_SEMANTICS', "
    "'BYTE'),"
    " ('NLS_COMP', 'BINARY'), ('NLS_DUAL_CURRENCY', '$'), ('NLS_TIMESTAMP_TZ_FORMAT', 'DD-MON-RR HH.MI.SSXFF "
    "AM TZR'),"
    " ('NLS_TIME_TZ_FORMAT', 'HH.MI.SSXFF AM TZR'), ('NLS_TIMESTAMP_FORMAT', 'DD-MON-RR HH.MI.SSXFF AM'),"
    " ('NLS_TIME_FORMAT', 'HH.MI.SSXFF AM'), ('NLS_SORT', 'BINARY'), ('NLS_DATE_LANGUAGE', 'AMERICAN'),"
    " ('NLS_DATE_FORMAT', 'DD-MON-RR'), ('NLS_CALENDAR', 'GREGORIAN'), ('NLS_NUMERIC_CHARACTERS', '.,'),"
    " ('NLS_NCHAR_CHARACTERSET', 'AL16UTF16'), ('NLS_CHARACTERSET', 'AL32UTF8'), ('NLS_ISO_CURRENCY', "
    "'AMERICA'),"
    " ('NLS_CURRENCY', '$'), ('NLS_TERRITORY', 'AMERICA'), ('NLS_LANGUAGE', 'AMERICAN'));"
    "CREATE TEMP VIEW NLS_SESSION_PARAMETERS AS SELECT PARAMETER, VALUE FROM NLS_DATABASE_PARAMETERS"
    " WHERE PARAMETER NOT IN ('NLS_CHARACTERSET', 'NLS_NCHAR_CHARACTERSET', 'NLS_RDBMS_VERSION');"
    "CREATE TEMP VIEW NLS_INSTANCE_PARAMETERS AS SELECT PARAMETER, VALUE FROM NLS_SESSION_PARAMETERS;"
    "CREATE TEMP VIEW \"V$NLS_PARAMETERS\" AS SELECT PARAMETER, VALUE, 0 AS CON_ID FROM "
    "NLS_DATABASE_PARAMETERS;"
    "CREATE TEMP VIEW \"V$VERSION\" AS SELECT"
    " 'Oracle Database 23ai Enterprise Edition Release 23.0.0.0.0 - Production' AS BANNER,"
    " 'Oracle Database 23ai Enterprise Edition Release 23.0.0.0.0 - Production' || char(10) ||"
    " 'Version 23.5.0.24.07' AS BANNER_FULL,"
    " 'Oracle Database 23ai Enterprise Edition Release 23.0.0.0.0 - Production' AS BANNER_LEGACY, 0 AS "
    "CON_ID;"
    "CREATE TEMP VIEW \"V$INSTANCE\" AS SELECT 1 AS INSTANCE_NUMBER, lower(standin_service()) AS "
    "INSTANCE_NAME,"
    " 'localhost' AS HOST_NAME, '23.0.0.0.0' AS VERSION, '23.0.0.0.0' AS VERSION_LEGACY,"
    " '23.5.0.24.07' AS VERSION_FULL, standin_started() AS STARTUP_TIME, 'OPEN' AS STATUS, 'NO' AS PARALLEL,"
    " 1 AS \"THREAD#\", 'STARTED' AS ARCHIVER, 'ALLOWED' AS LOGINS, 'NO' AS SHUTDOWN_PENDING,"
    " 'ACTIVE' AS DATABASE_STATUS, 'PRIMARY_INSTANCE' AS INSTANCE_ROLE, 'NORMAL' AS ACTIVE_STATE,"
    " 'NO' AS BLOCKED, 0 AS CON_ID, 'NORMAL' AS INSTANCE_MODE, 'EE' AS EDITION, NULL AS FAMILY,"
    " 'ALLOWED' AS DATABASE_TYPE;"
    "CREATE TEMP VIEW \"V$DATABASE\" AS SELECT 1 AS DBID, upper(standin_service()) AS NAME,"
    " standin_started() AS CREATED, 'NOARCHIVELOG' AS LOG_MODE, 'READ WRITE' AS OPEN_MODE,"
    " 'PRIMARY' AS DATABASE_ROLE, 'Linux x86 64-bit' AS PLATFORM_NAME, upper(standin_service()) AS "
    "DB_UNIQUE_NAME,"
    " 'NO' AS CDB, 0 AS CON_ID;"
    "CREATE TEMP VIEW \"V$PARAMETER\" AS SELECT column1 AS NAME, column2 AS VALUE, column2 AS DISPLAY_VALUE,"
    " 'TRUE' AS ISDEFAULT FROM (VALUES ('compatible', '23.0.0'), ('db_block_size', '8192'),"
    " ('db_name', lower(standin_service())), ('nls_language', 'AMERICAN'), ('nls_territory', 'AMERICA'),"
    " ('max_string_size', 'STANDARD'), ('open_cursors', '300'), ('processes', '300'));"
    "CREATE TEMP VIEW DBA_TABLESPACES AS SELECT column1 AS TABLESPACE_NAME, 8192 AS BLOCK_SIZE,"
    " 'ONLINE' AS STATUS, column2 AS CONTENTS, 'LOGGING' AS LOGGING, 'LOCAL' AS EXTENT_MANAGEMENT,"
    " 'AUTO' AS SEGMENT_SPACE_MANAGEMENT, column3 AS BIGFILE FROM (VALUES ('SYSTEM', 'PERMANENT', 'NO'),"
    " ('SYSAUX', 'PERMANENT', 'NO'), ('UNDOTBS1', 'UNDO', 'NO'), ('TEMP', 'TEMPORARY', 'NO'),"
    " ('USERS', 'PERMANENT', 'NO'));"
    "CREATE TEMP VIEW USER_TABLESPACES AS SELECT * FROM DBA_TABLESPACES;"
    "CREATE TEMP VIEW SESSION_PRIVS AS SELECT column1 AS PRIVILEGE FROM (VALUES ('CREATE SESSION'),"
    " ('ALTER SESSION'), ('UNLIMITED TABLESPACE'), ('CREATE TABLE'), ('CREATE CLUSTER'), ('CREATE SYNONYM'),"
    " ('CREATE VIEW'), ('CREATE SEQUENCE'), ('CREATE PROCEDURE'), ('CREATE TRIGGER'),"
    " ('CREATE MATERIALIZED VIEW'), ('CREATE TYPE'), ('CREATE OPERATOR'), ('CREATE INDEXTYPE'),"
    " ('CREATE DIMENSION'));"
    "CREATE TEMP VIEW SESSION_ROLES AS SELECT column1 AS ROLE FROM (VALUES ('CONNECT'), ('RESOURCE'));";

// Views over the dictionary tables; OWNER columns come first in ALL_ and DBA_ views.
struct OwnedView
{
    // Used as ALL_<name>, DBA_<name> and USER_<name>.
    const char* name;   // without the USER_/ALL_/DBA_ prefix
    // ownedViews() puts this first as OWNER in ALL_ and DBA_, and compares it with standin_user()
    // in USER_.
    const char* owner;  // the expression naming the owner
    // Must start with the 7 characters "SELECT " and end inside a WHERE clause (hence the "WHERE
    // 1" entries), because ownedViews() cuts the prefix off and appends " AND owner = ...".
    const char* select; // "SELECT <columns> FROM ... WHERE ..." without the owner column
};

const OwnedView kOwnedViews[] = {
    {"OBJECTS", "o.owner",
     "SELECT o.name AS OBJECT_NAME, NULL AS SUBOBJECT_NAME, o.object_id AS OBJECT_ID,"
     " CASE WHEN o.type IN ('TABLE', 'INDEX', 'MATERIALIZED VIEW') THEN o.object_id END AS DATA_OBJECT_ID,"
     " o.type AS OBJECT_TYPE, o.created AS CREATED, o.last_ddl AS LAST_DDL_TIME,"
     " replace(o.last_ddl, ' ', ':') AS TIMESTAMP,"
     " CASE WHEN o.type = 'VIEW' THEN standin_view_status(o.sqlname) ELSE o.status END AS STATUS,"
     " 'N' AS TEMPORARY, CASE WHEN o.name LIKE 'SYS\\_%' ESCAPE '\\' OR o.name LIKE 'ISEQ$$%' THEN 'Y'"
     " ELSE 'N' END AS GENERATED, 'N' AS SECONDARY,"
     " CASE o.type WHEN 'INDEX' THEN 4 WHEN 'TRIGGER' THEN 3 WHEN 'PACKAGE BODY' THEN 2 WHEN 'TYPE BODY'"
     " THEN 2 ELSE 1 END AS NAMESPACE, NULL AS EDITION_NAME, 'NONE' AS SHARING, 'N' AS EDITIONABLE,"
     " 'N' AS ORACLE_MAINTAINED FROM main.standin_objects o WHERE 1"},
    {"TABLES", "o.owner",
     "SELECT o.name AS TABLE_NAME, 'USERS' AS TABLESPACE_NAME, NULL AS CLUSTER_NAME, NULL AS IOT_NAME,"
     " 'VALID' AS STATUS, 10 AS PCT_FREE, 'YES' AS LOGGING, NULL AS NUM_ROWS, NULL AS BLOCKS,"
     " NULL AS AVG_ROW_LEN, NULL AS LAST_ANALYZED, 'NO' AS PARTITIONED, NULL AS IOT_TYPE, 'N' AS TEMPORARY,"
     " 'N' AS SECONDARY, 'NO' AS NESTED, 'DISABLED' AS ROW_MOVEMENT, 'NO' AS DROPPED, 'NO' AS READ_ONLY"
     " FROM main.standin_objects o WHERE o.type = 'TABLE'"},
    {"TAB_COLUMNS", "o.owner",
     "SELECT o.name AS TABLE_NAME, upper(c.name) AS COLUMN_NAME, standin_type_part(c.type, 'TYPE') AS "
     "DATA_TYPE,"
     " NULL AS DATA_TYPE_MOD, NULL AS DATA_TYPE_OWNER, standin_type_part(c.type, 'LENGTH') AS DATA_LENGTH,"
     " standin_type_part(c.type, 'PRECISION') AS DATA_PRECISION, standin_type_part(c.type, 'SCALE') AS "
     "DATA_SCALE,"
     " CASE WHEN c.\"notnull\" THEN 'N' ELSE 'Y' END AS NULLABLE, c.cid + 1 AS COLUMN_ID,"
     " length(c.dflt_value) AS DEFAULT_LENGTH, c.dflt_value AS DATA_DEFAULT,"
     " standin_type_part(c.type, 'CHAR_LENGTH') AS CHAR_LENGTH, NULL AS CHAR_USED"
     " FROM main.standin_objects o, pragma_table_info(o.sqlname) c"
     " WHERE o.type IN ('TABLE', 'VIEW', 'MATERIALIZED VIEW') AND standin_view_status(o.sqlname) = 'VALID'"},
    {"ERRORS", "e.owner",
     "SELECT e.name AS NAME, e.type AS TYPE, e.sequence AS SEQUENCE, e.line AS LINE, e.position AS POSITION,"
     " e.text AS TEXT, coalesce(e.attribute, 'ERROR') AS ATTRIBUTE, coalesce(e.message_number, 0) AS"
     " MESSAGE_NUMBER FROM main.standin_errors e WHERE 1"},
    {"SYNONYMS", "o.owner",
     "SELECT o.name AS SYNONYM_NAME, substr(o.target, 1, instr(o.target, '.') - 1) AS TABLE_OWNER,"
     " substr(o.target, instr(o.target, '.') + 1) AS TABLE_NAME, NULL AS DB_LINK, 0 AS ORIGIN_CON_ID"
     " FROM main.standin_objects o WHERE o.type = 'SYNONYM'"},
    {"TYPES", "o.owner",
     "SELECT o.name AS TYPE_NAME, NULL AS TYPE_OID, coalesce(o.detail, 'OBJECT') AS TYPECODE,"
     " 0 AS ATTRIBUTES, 0 AS METHODS, 'NO' AS PREDEFINED, 'NO' AS INCOMPLETE, 'YES' AS FINAL,"
     " 'YES' AS INSTANTIABLE, NULL AS SUPERTYPE_OWNER, NULL AS SUPERTYPE_NAME, 0 AS LOCAL_ATTRIBUTES,"
     " 0 AS LOCAL_METHODS, NULL AS TYPEID FROM main.standin_objects o WHERE o.type = 'TYPE'"},
    {"VIEWS", "o.owner",
     "SELECT o.name AS VIEW_NAME, length(o.source) AS TEXT_LENGTH, o.source AS TEXT, o.source AS TEXT_VC,"
     " NULL AS TYPE_TEXT_LENGTH, NULL AS TYPE_TEXT, NULL AS OID_TEXT_LENGTH, NULL AS OID_TEXT,"
     " NULL AS VIEW_TYPE_OWNER, NULL AS VIEW_TYPE, NULL AS SUPERVIEW_NAME, 'N' AS EDITIONING_VIEW,"
     " 'N' AS READ_ONLY FROM main.standin_objects o WHERE o.type = 'VIEW'"},
    {"MVIEWS", "o.owner",
     "SELECT o.name AS MVIEW_NAME, o.name AS CONTAINER_NAME, o.source AS QUERY, length(o.source) AS "
     "QUERY_LEN,"
     " 'N' AS UPDATABLE, 'DEMAND' AS REFRESH_MODE, 'FORCE' AS REFRESH_METHOD, 'IMMEDIATE' AS BUILD_MODE,"
     " 'FRESH' AS STALENESS, 'VALID' AS COMPILE_STATE FROM main.standin_objects o"
     " WHERE o.type = 'MATERIALIZED VIEW'"},
    {"INDEXES", "o.owner",
     "SELECT o.name AS INDEX_NAME, 'NORMAL' AS INDEX_TYPE, substr(o.target, 1, instr(o.target, '.') - 1)"
     " AS TABLE_OWNER, substr(o.target, instr(o.target, '.') + 1) AS TABLE_NAME, 'TABLE' AS TABLE_TYPE,"
     " CASE WHEN o.detail = 'UNIQUE' THEN 'UNIQUE' ELSE 'NONUNIQUE' END AS UNIQUENESS,"
     " 'USERS' AS TABLESPACE_NAME, 'VALID' AS STATUS, 'NO' AS PARTITIONED, 'N' AS TEMPORARY,"
     " 'N' AS GENERATED, 'VISIBLE' AS VISIBILITY FROM main.standin_objects o WHERE o.type = 'INDEX'"},
    {"IND_COLUMNS", "o.owner",
     "SELECT o.name AS INDEX_NAME, substr(o.target, 1, instr(o.target, '.') - 1) AS TABLE_OWNER,"
     " substr(o.target, instr(o.target, '.') + 1) AS TABLE_NAME, upper(i.name) AS COLUMN_NAME,"
     " i.seqno + 1 AS COLUMN_POSITION, 22 AS COLUMN_LENGTH, 'ASC' AS DESCEND"
     " FROM main.standin_objects o, pragma_index_info(o.sqlname) i WHERE o.type = 'INDEX'"},
    {"SEQUENCES", "o.owner",
     "SELECT o.name AS SEQUENCE_NAME, 1 AS MIN_VALUE, 9999999999999999999999999999 AS MAX_VALUE,"
     " s.increment AS INCREMENT_BY, 'N' AS CYCLE_FLAG, 'N' AS ORDER_FLAG, 20 AS CACHE_SIZE,"
     " s.next_value AS LAST_NUMBER FROM main.standin_objects o JOIN main.standin_sequences s"
     " ON s.name = o.sqlname WHERE o.type = 'SEQUENCE'"},
    {"CONSTRAINTS", "c.owner",
     "SELECT c.name AS CONSTRAINT_NAME, c.type AS CONSTRAINT_TYPE, coalesce(t.name, c.table_name) AS "
     "TABLE_NAME,"
     " c.condition AS SEARCH_CONDITION, c.condition AS SEARCH_CONDITION_VC, c.r_owner AS R_OWNER,"
     " c.r_name AS R_CONSTRAINT_NAME, c.delete_rule AS DELETE_RULE, c.status AS STATUS,"
     " c.defer_mode AS \"DEFERRABLE\", c.defer_state AS \"DEFERRED\", c.validated AS VALIDATED,"
     " c.generated AS GENERATED, NULL AS BAD, c.rely AS RELY,"
     " CASE WHEN c.type IN ('P', 'U') THEN c.owner END AS INDEX_OWNER,"
     " CASE WHEN c.type IN ('P', 'U') THEN c.index_name END AS INDEX_NAME, NULL AS INVALID,"
     " NULL AS VIEW_RELATED FROM main.standin_constraints c LEFT JOIN main.standin_objects t"
     " ON t.sqlname = c.table_name AND t.type = 'TABLE' WHERE 1"},
    {"CONS_COLUMNS", "c.owner",
     "SELECT c.name AS CONSTRAINT_NAME, coalesce(t.name, c.table_name) AS TABLE_NAME, k.value AS COLUMN_NAME,"
     " k.key + 1 AS POSITION FROM main.standin_constraints c LEFT JOIN main.standin_objects t"
     " ON t.sqlname = c.table_name AND t.type = 'TABLE',"
     " json_each('[\"' || replace(coalesce(c.column_list, c.columns), ',', '\",\"') || '\"]') k WHERE 1"},
    {"TRIGGERS", "o.owner",
     "SELECT o.name AS TRIGGER_NAME, NULL AS TRIGGER_TYPE, NULL AS TRIGGERING_EVENT,"
     " substr(o.target, 1, instr(o.target, '.') - 1) AS TABLE_OWNER, 'TABLE' AS BASE_OBJECT_TYPE,"
     " substr(o.target, instr(o.target, '.') + 1) AS TABLE_NAME, NULL AS COLUMN_NAME,"
     " 'REFERENCING NEW AS NEW OLD AS OLD' AS REFERENCING_NAMES, NULL AS WHEN_CLAUSE,"
     " CASE WHEN o.detail = 'DISABLED' THEN 'DISABLED' ELSE 'ENABLED' END AS STATUS, NULL AS DESCRIPTION,"
     " 'PL/SQL' AS ACTION_TYPE, o.source AS TRIGGER_BODY FROM main.standin_objects o"
     " WHERE o.type = 'TRIGGER'"},
    {"SOURCE", "o.owner",
     "SELECT o.name AS NAME, o.type AS TYPE, l.line AS LINE, l.text AS TEXT, 0 AS ORIGIN_CON_ID"
     " FROM main.standin_objects o, standin_lines(o.source) l"
     " WHERE o.type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY', 'TRIGGER', 'TYPE', 'TYPE BODY')"},
    {"DIMENSIONS", "o.owner",
     "SELECT o.name AS DIMENSION_NAME, 'N' AS INVALID, 'VALID' AS COMPILE_STATE, 1 AS REVISION"
     " FROM main.standin_objects o WHERE o.type = 'DIMENSION'"},
};

// Expands each kOwnedViews entry into three CREATE TEMP VIEW statements, then adds the fixed user
// and context views.
std::string ownedViews()
{
    std::string sql;
    for (const auto& v : kOwnedViews) {
        std::string select = v.select;
        // substr(7) removes "SELECT ", so the owner expression becomes the first column. For
        // SYNONYMS this gives "SELECT o.owner AS OWNER, o.name AS SYNONYM_NAME, ...". ALL_ and
        // DBA_ views get identical text.
        std::string all = std::string("SELECT ") + v.owner + " AS OWNER, " + select.substr(7);
        sql += std::string("CREATE TEMP VIEW ALL_") + v.name + " AS " + all + ";";
        sql += std::string("CREATE TEMP VIEW DBA_") + v.name + " AS " + all + ";";
        // USER_ views leave out the OWNER column and extend the entry's WHERE clause. For example,
        // USER_SYNONYMS ends in "WHERE o.type = 'SYNONYM' AND o.owner = standin_user()".
        sql += std::string("CREATE TEMP VIEW USER_") + v.name + " AS " + select + " AND " + v.owner +
               " = standin_user();";
    }
    // Columns of a table are also kept under another name.
    sql +=
        "CREATE TEMP VIEW USER_TAB_COLS AS SELECT * FROM USER_TAB_COLUMNS;"
        "CREATE TEMP VIEW ALL_TAB_COLS AS SELECT * FROM ALL_TAB_COLUMNS;"
        "CREATE TEMP VIEW DBA_TAB_COLS AS SELECT * FROM DBA_TAB_COLUMNS;"
        "CREATE TEMP VIEW ALL_USERS AS SELECT name AS USERNAME, rowid + 100 AS USER_ID, created AS CREATED,"
        " 'NO' AS COMMON, CASE WHEN name IN ('SYS', 'SYSTEM') THEN 'Y' ELSE 'N' END AS ORACLE_MAINTAINED"
        " FROM main.standin_users UNION ALL SELECT 'SYS', 0, NULL, 'NO', 'Y'"
        " UNION ALL SELECT 'PUBLIC', 1, NULL, 'NO', 'Y';"
        "CREATE TEMP VIEW DBA_USERS AS SELECT USERNAME, USER_ID, 'OPEN' AS ACCOUNT_STATUS, NULL AS LOCK_DATE,"
        " NULL AS EXPIRY_DATE, 'USERS' AS DEFAULT_TABLESPACE, 'TEMP' AS TEMPORARY_TABLESPACE, CREATED,"
        " 'DEFAULT' AS PROFILE, COMMON, ORACLE_MAINTAINED FROM ALL_USERS WHERE USERNAME <> 'PUBLIC';"
        "CREATE TEMP VIEW USER_USERS AS SELECT * FROM DBA_USERS WHERE USERNAME = standin_user();"
        "CREATE TEMP VIEW DBA_CONTEXT AS SELECT name AS NAMESPACE, substr(target, 1, instr(target, '.') - 1)"
        " AS SCHEMA, substr(target, instr(target, '.') + 1) AS PACKAGE, 'ACCESSED LOCALLY' AS TYPE,"
        " 0 AS ORIGIN_CON_ID FROM main.standin_objects WHERE type = 'CONTEXT';"
        "CREATE TEMP VIEW ALL_CONTEXT AS SELECT NAMESPACE, SCHEMA, PACKAGE FROM DBA_CONTEXT;";
    // Fixed user ids are 0 for SYS and 1 for PUBLIC. Stored users get rowid + 100.
    return sql;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before returning, which is required because s is
// often a temporary that dies right after the call.
void resultText(sqlite3_context* ctx, const std::string& s)
{
    sqlite3_result_text(ctx, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

// A SQL NULL argument comes back as an empty string, so callers cannot tell NULL from ''.
std::string argText(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// The user data is the ServiceDb registered in installViews(). That object must outlive the
// connection's use of these functions.
void sessionUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, static_cast<ServiceDb*>(sqlite3_user_data(ctx))->user());
}

void sessionSchema(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Same lookup as sessionUser, returning ServiceDb::schema().
    resultText(ctx, static_cast<ServiceDb*>(sqlite3_user_data(ctx))->schema());
}

void serviceName(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Backs STANDIN_SERVICE, which the fixed views upper- or lower-case for database and instance
    // names.
    resultText(ctx, static_cast<ServiceDb*>(sqlite3_user_data(ctx))->service());
}

void startedAt(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Used as STARTUP_TIME and CREATED in the V$ views.
    resultText(ctx, static_cast<ServiceDb*>(sqlite3_user_data(ctx))->started());
}

// VALID while the view still compiles: a view over a dropped table is INVALID until the table is back.
void viewStatus(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // a[0] is the SQLite name (the object's sqlname). It is compared exactly with
    // sqlite_master.name.
    std::string name = argText(a[0]);
    // This function is registered without user data, so it works only through the connection that
    // runs the query.
    sqlite3* db = sqlite3_context_db_handle(ctx);
    int type = 0;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT type = 'view' FROM main.sqlite_master WHERE name = ?1", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            // type ends up 0 when there is no entry in main.sqlite_master, 1 for a table or index,
            // and 2 for a view.
            type = sqlite3_step(st) == SQLITE_ROW ? (sqlite3_column_int(st, 0) ? 2 : 1) : 0;
        }
        sqlite3_finalize(st);
    }
    // Only views need the compile check. A missing object reports INVALID, and any other existing
    // object reports VALID.
    if (type != 2) {
        resultText(ctx, type == 1 ? "VALID" : "INVALID");
        return;
    }
    // Preparing SELECT * makes SQLite resolve every table and column the view uses. Preparing
    // fails when one of them has been dropped.
    std::string probe = "SELECT * FROM main.\"" + name + "\"";
    sqlite3_stmt* st = nullptr;
    // The statement is prepared only, never stepped, so no rows are read.
    bool ok = sqlite3_prepare_v2(db, probe.c_str(), -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    resultText(ctx, ok ? "VALID" : "INVALID");
}

// Parts of a declared type: TYPE, LENGTH, PRECISION, SCALE, CHAR_LENGTH.
void typePart(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // Upper-cased and trimmed, so "number(10, 2)" is parsed as "NUMBER(10, 2)".
    std::string decl = TextUtil::upper(TextUtil::trim(argText(a[0])));
    std::string part = argText(a[1]);
    auto open = decl.find('(');
    // With no '(' present, open is npos and the whole declaration is the base type.
    std::string base = TextUtil::trim(decl.substr(0, open));
    std::vector<long long> numbers;
    if (open != std::string::npos) {
        // When ')' is missing, the count wraps to a huge value and substr takes the rest of the
        // string.
        std::string inside = decl.substr(open + 1, decl.find(')') - open - 1);
        size_t pos = 0;
        while (pos < inside.size()) {
            auto comma = inside.find(',', pos);
            std::string n = TextUtil::trim(
                inside.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            // atoll yields 0 for a piece that is not a number, such as "10 CHAR" read as 10, or
            // "*" read as 0.
            numbers.push_back(std::atoll(n.c_str()));
            if (comma == std::string::npos)
                break;
            pos = comma + 1;
        }
    }
    // Decides whether PRECISION and SCALE apply.
    const bool number = base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL" || base == "INTEGER" ||
                        base == "INT" || base == "SMALLINT" || base == "FLOAT";
    // Any base containing CHAR counts as text, including VARCHAR2, NCHAR and CHARACTER, and so
    // does RAW.
    const bool text = base.find("CHAR") != std::string::npos || base == "RAW";
    if (part == "TYPE") {
        // Integer aliases are reported as NUMBER. Other bases pass through, so "VARCHAR2(30)"
        // gives VARCHAR2.
        resultText(ctx, base == "INTEGER" || base == "INT" || base == "SMALLINT" ? "NUMBER" : base);
    } else if (part == "LENGTH") {
        // Text types use their declared size, or 1 when none is given. Other types use fixed byte
        // lengths: "VARCHAR2(30)" gives 30, DATE 7, any TIMESTAMP… 11, and "NUMBER(10,2)" 22.
        sqlite3_result_int64(ctx, text                               ? (numbers.empty() ? 1 : numbers[0])
                                  : base == "DATE"                   ? 7
                                  : base.rfind("TIMESTAMP", 0) == 0  ? 11
                                  : base == "CLOB" || base == "BLOB" ? 4000
                                                                     : 22);
    } else if (part == "PRECISION") {
        // "NUMBER(10,2)" gives 10. A bare "NUMBER" gives NULL, as does any non-numeric type.
        if (number && !numbers.empty())
            sqlite3_result_int64(ctx, numbers[0]);
        else
            sqlite3_result_null(ctx);
    } else if (part == "SCALE") {
        // The second number is used when present, otherwise 0 for a numeric type that qualifies.
        // "NUMBER(10,2)" gives 2, "INTEGER" and "NUMBER(5)" give 0, and a bare "NUMBER" gives
        // NULL.
        if (number && (numbers.size() > 1 || base == "INTEGER" || base == "INT" || !numbers.empty()))
            sqlite3_result_int64(ctx, numbers.size() > 1 ? numbers[1] : 0);
        else
            sqlite3_result_null(ctx);
    } else if (part == "CHAR_LENGTH") {
        // "VARCHAR2(30)" gives 30. Non-text types and text declared without a size give 0.
        sqlite3_result_int64(ctx, text && !numbers.empty() ? numbers[0] : 0);
    } else {
        // An unknown part name yields NULL rather than an error.
        sqlite3_result_null(ctx);
    }
}

// standin_lines(text): one row per line, for the SOURCE views.
struct LinesTable
{
    // Must be the first member, so that the sqlite3_vtab pointer SQLite hands back can be cast to
    // LinesTable.
    sqlite3_vtab base;
};
// Holds every line of the current source. linesFilter refills it on each scan.
struct LinesCursor
{
    // Must be the first member, for the same cast reason as LinesTable::base.
    sqlite3_vtab_cursor base;
    // Each element keeps its trailing newline, except a final line that has none.
    std::vector<std::string> lines;
    // Zero-based index into lines, and also the rowid.
    size_t row = 0;
};

// Serves as both xCreate and xConnect. Column 2 (source) is HIDDEN, so in standin_lines(o.source)
// the argument becomes an equality constraint on it.
int linesConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(line INTEGER, text TEXT, source HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto* t = new LinesTable{};
    *out = &t->base;
    return SQLITE_OK;
}

int linesDisconnect(sqlite3_vtab* v)
{
    delete reinterpret_cast<LinesTable*>(v);
    return SQLITE_OK;
}

// SQLite asks this how to scan; it accepts only an equality constraint on the hidden source
// column.
int linesBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i)
        if (info->aConstraint[i].iColumn == 2 && info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ &&
            info->aConstraint[i].usable) {
            // argvIndex 1 hands the source value to linesFilter as argv[0], and omit tells SQLite
            // it does not need to check the constraint again.
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            // idxNum 1 tells linesFilter that a source value was passed.
            info->idxNum = 1;
            info->estimatedCost = 10;
            return SQLITE_OK;
        }
    // Without a source argument the scan is priced very high, and linesFilter would return no
    // rows.
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int linesOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* c = new LinesCursor{};
    *out = &c->base;
    return SQLITE_OK;
}

int linesClose(sqlite3_vtab_cursor* c)
{
    delete reinterpret_cast<LinesCursor*>(c);
    return SQLITE_OK;
}

// Splits the source into lines that keep their newline. For example, "a\nb\n" gives "a\n" and
// "b\n" (2 rows, no empty third row), and "a\nb" gives "a\n" and "b".
int linesFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = reinterpret_cast<LinesCursor*>(cur);
    c->lines.clear();
    c->row = 0;
    // A NULL source produces no rows. An empty string produces one row with empty text, because
    // the loop runs once with pos 0.
    if (idxNum == 1 && argc > 0 && sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        std::string text = argText(argv[0]);
        size_t pos = 0;
        while (pos <= text.size()) {
            auto nl = text.find('\n', pos);
            c->lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos + 1));
            if (nl == std::string::npos)
                break;
            pos = nl + 1;
            // Stops after a trailing newline so that no empty last line is added.
            if (pos == text.size())
                break;
        }
    }
    return SQLITE_OK;
}

int linesNext(sqlite3_vtab_cursor* cur)
{
    ++reinterpret_cast<LinesCursor*>(cur)->row;
    return SQLITE_OK;
}

int linesEof(sqlite3_vtab_cursor* cur)
{
    auto* c = reinterpret_cast<LinesCursor*>(cur);
    return c->row >= c->lines.size();
}

int linesColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col)
{
    auto* c = reinterpret_cast<LinesCursor*>(cur);
    // LINE numbers start at 1, while row starts at 0.
    if (col == 0)
        sqlite3_result_int64(ctx, (long long)c->row + 1);
    else if (col == 1)
        resultText(ctx, c->lines[c->row]);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int linesRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = (sqlite3_int64) reinterpret_cast<LinesCursor*>(cur)->row;
    return SQLITE_OK;
}

// In order: iVersion 0, the same function for create and connect, bestIndex, the same function for
// disconnect and destroy, then open, close, filter, next, eof, column and rowid. Setting xConnect
// lets queries call standin_lines(...) as a table-valued function without a CREATE VIRTUAL TABLE.
// The update, transaction and rename entries are null, so the module is read-only.
sqlite3_module linesModule = {
    0,          linesConnect, linesConnect, linesBestIndex, linesDisconnect, linesDisconnect,
    linesOpen,  linesClose,   linesFilter,  linesNext,      linesEof,        linesColumn,
    linesRowid, nullptr,      nullptr,      nullptr,        nullptr,         nullptr,
    nullptr,    nullptr,      nullptr,      nullptr,        nullptr,         nullptr};

bool hasColumn(sqlite3* db, const char* table, const char* column)
{
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", -1, &st, nullptr) ==
        SQLITE_OK) {
        // SQLITE_STATIC is enough here, because the caller's strings stay alive until the
        // statement is finalized below.
        sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, column, -1, SQLITE_STATIC);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

// Returns an empty string on success, otherwise SQLite's message, or "error" when SQLite gives
// none. sqlite3_exec stops at the first failing statement of a batch.
std::string exec(sqlite3* db, const std::string& sql)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK)
        return {};
    std::string r = msg ? msg : "error";
    sqlite3_free(msg);
    return r;
}

} // namespace

// Gives access to the table DDL from outside this file.
const char* Dictionary::schema()
{
    return kSchema;
}

// Migrates an older layout to kVersion inside one transaction. user becomes the owner of rows that
// had none. The result is empty on success or when no migration is needed; otherwise it is the
// error text, after a rollback.
std::string Dictionary::upgrade(sqlite3* db, const std::string& user)
{
    sqlite3_stmt* st = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (version >= kVersion)
        return {};
    // Takes the write lock before anything changes, so the renames, copies and drops below commit
    // or roll back together.
    std::string err = exec(db, "BEGIN IMMEDIATE");
    if (!err.empty())
        return err;
    // Older services: tables, views and indexes lived in SQLite alone, one namespace for all.
    const std::string u = TextUtil::quoteLiteral(user);
    std::string sql;
    // A standin_objects without sqlname is the old layout. It is renamed out of the way so that
    // kSchema creates the new table under the original name.
    if (!hasColumn(db, "standin_objects", "sqlname")) {
        sql += "ALTER TABLE standin_objects RENAME TO standin_objects_old;"
               "ALTER TABLE standin_errors RENAME TO standin_errors_old;";
    }
    // True only when the table exists (it has name) but lacks owner. When there is no table at
    // all, both checks are false and nothing is renamed.
    const bool oldConstraints =
        !hasColumn(db, "standin_constraints", "owner") && hasColumn(db, "standin_constraints", "name");
    if (oldConstraints)
        sql += "ALTER TABLE standin_constraints RENAME TO standin_constraints_old;";
    // Appended after the renames, so kSchema creates the new tables and sets user_version in the
    // same batch.
    sql += kSchema;
    // Nothing has run yet (the batch executes at the exec call further down), so this check gives
    // the same answer as the one above.
    if (!hasColumn(db, "standin_objects", "sqlname")) {
        // Rows copied from the old table: a synonym's source becomes target as "owner.source", and
        // a sequence gets its own name as sqlname. The second insert registers every user table,
        // view and index found only in SQLite, with upper-cased names and owned by user. Index
        // targets are "USER.TABLE", and an index is marked UNIQUE when its SQL starts with CREATE
        // UNIQUE. SQLite's internal objects and names used by old synonyms are skipped, and OR
        // IGNORE keeps rows already copied. Errors take their owner from the old object row, or
        // else user.
        sql +=
            "INSERT INTO standin_objects(owner, name, type, status, source, sqlname, target, object_id, "
            "created)"
            " SELECT coalesce(owner, " +
            u +
            "), name, type, status,"
            " CASE WHEN type = 'SYNONYM' THEN NULL ELSE source END,"
            " CASE WHEN type = 'SEQUENCE' THEN name END,"
            " CASE WHEN type = 'SYNONYM' THEN coalesce(owner, " +
            u +
            ") || '.' || source END,"
            " 70000 + rowid, created FROM standin_objects_old;"
            "INSERT OR IGNORE INTO standin_objects(owner, name, type, sqlname, target, detail, object_id)"
            " SELECT " +
            u +
            ", upper(m.name), upper(m.type), m.name,"
            " CASE WHEN m.type = 'index' THEN " +
            u +
            " || '.' || upper(m.tbl_name) END,"
            " CASE WHEN m.type = 'index' AND m.sql LIKE 'CREATE UNIQUE%' THEN 'UNIQUE' END, 80000 + m.rowid"
            " FROM main.sqlite_master m WHERE m.type IN ('table', 'view', 'index') AND m.sql IS NOT NULL"
            " AND m.name NOT LIKE 'sqlite%' AND m.name NOT LIKE 'standin%' AND m.name NOT LIKE 'STANDIN_JT%'"
            " AND upper(m.name) NOT IN (SELECT name FROM standin_objects_old WHERE type = 'SYNONYM');"
            "INSERT INTO standin_errors(owner, name, type, sequence, line, position, text, attribute)"
            " SELECT coalesce((SELECT o.owner FROM standin_objects_old o WHERE o.name = e.name"
            " AND o.type = e.type), " +
            u +
            "), e.name, e.type, e.sequence, e.line, e.position, e.text, 'ERROR'"
            " FROM standin_errors_old e;";
    }
    // Old constraints move under user, and their columns text is also copied as column_list.
    if (oldConstraints)
        sql +=
            "INSERT INTO standin_constraints(owner, name, table_name, type, columns, column_list, index_name,"
            " own_index) SELECT " +
            u +
            ", name, table_name, type, columns, columns, index_name, own_index"
            " FROM standin_constraints_old; DROP TABLE standin_constraints_old;";
    err = exec(db, sql);
    // standin_objects_old exists only if the old layout was found and the batch succeeded.
    // Otherwise this cleanup is skipped.
    if (err.empty() && hasColumn(db, "standin_objects_old", "name")) {
        // Synonyms were views named like themselves.
        std::vector<std::string> views;
        sqlite3_stmt* s = nullptr;
        // Read before the old table is dropped, because the synonym names are needed to find their
        // views.
        if (sqlite3_prepare_v2(db, "SELECT name FROM standin_objects_old WHERE type = 'SYNONYM'", -1, &s,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                views.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        // Failures here are ignored, and IF EXISTS covers views that are already gone.
        for (const auto& v : views)
            exec(db, "DROP VIEW IF EXISTS \"" + v + "\"");
        // The old tables are dropped last, after the synonym views.
        err = exec(db, "DROP TABLE standin_objects_old; DROP TABLE standin_errors_old;");
    }
    if (!err.empty()) {
        // Undoes the renames and copies, so the next call finds the same old layout and tries
        // again.
        exec(db, "ROLLBACK");
        return err;
    }
    // A failed COMMIT is reported like any other error.
    return exec(db, "COMMIT");
}

// Must run on every connection, because functions, the module and TEMP views all belong to the
// connection. Function names match case-insensitively, so the views' lower-case calls such as
// standin_user() resolve to these registrations.
std::string Dictionary::installViews(ServiceDb& session)
{
    sqlite3* db = session.handle();
    const int flags = SQLITE_UTF8;
    // &session is stored as user data. The ServiceDb must outlive this connection's use of the
    // four session functions.
    sqlite3_create_function(db, "STANDIN_USER", 0, flags, &session, sessionUser, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_SCHEMA", 0, flags, &session, sessionSchema, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_SERVICE", 0, flags, &session, serviceName, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_STARTED", 0, flags, &session, startedAt, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_VIEW_STATUS", 1, flags, nullptr, viewStatus, nullptr, nullptr);
    // Marked deterministic because the result depends only on the arguments. viewStatus is not
    // marked, since it reads the schema.
    sqlite3_create_function(db, "STANDIN_TYPE_PART", 2, flags | SQLITE_DETERMINISTIC, nullptr, typePart,
                            nullptr, nullptr);
    sqlite3_create_module(db, "standin_lines", &linesModule, nullptr);
    // Functions and the module are registered first, and the fixed views come before ownedViews().
    // ALL_USERS and its dependants are defined last. Queries on these views read main.standin_*
    // tables, which schema() or upgrade() must have created.
    return exec(db, std::string("PRAGMA temp_store=MEMORY;") + kFixedViews + ownedViews());
}
