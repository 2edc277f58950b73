/*
 * Holds the register's database definition and two lookups kept in step with it by hand.
 * schemaStatements gives the ordered DDL that createRegister runs in one transaction. Tables and
 * their indexes come first, then generators, then triggers that call gen_id on them, so each
 * generator exists before the trigger that uses it. Each trigger fills a table's key from its
 * generator when an insert leaves it null, so inserts that omit CARD_ID or PERSON_ID still get
 * one. columnLength repeats the declared char and varchar lengths. nomListColumns names NOM's
 * eight list columns.
 */
#include "Schema.h"

#include <QHash>

namespace pelvor {

const QStringList& schemaStatements() {
    // Built once on first use and returned by reference, so every caller shares the same list. The
    // unique index on REG_NUM makes a duplicate registration number fail its insert.
    static const QStringList statements = {
        QStringLiteral(R"(create table RGS_CARD (
  CARD_ID integer not null,
  REG_NUM integer not null,
  REGDATE date not null,
  ADRESS char(100) not null,
  ADRESS_DATE date,
  L_DATA smallint,
  L_CONDITIONS char(150),
  L_REASON smallint,
  GROUP1 smallint not null,
  GROUP2 smallint not null,
  GRUPA smallint,
  GRUPA_DATE date,
  ASSETS char(150),
  DEALS char(150),
  INCOME double precision,
  CHECK_DATE date,
  CHECK_NAME char(100),
  GOT_HOUSE char(100),
  ADD_USER char(20) not null,
  STATUS smallint not null,
  KIDS smallint,
  KART smallint,
  ONLY_PARENT smallint,
  KIDS_AGE double precision,
  N_INVALIDS smallint,
  YOUNG_FAMILY smallint,
  HARD_LIFE smallint,
  NOTES blob,
  CLASSINFO varchar(250),
  POINTS integer,
  DOC_IDTXT varchar(25),
  LASTDEK_ID varchar(30),
  LASTDEK_DATE date,
  PROT_ID integer,
  PROT_DATE date,
  POINTS_DESCR varchar(20),
  SYS_NOTES blob sub_type text,
  YEARS_NO_DECLR integer,
  ALONE_PARENT smallint,
  constraint PK_RGS_CARD primary key (CARD_ID)))"),
        QStringLiteral("create unique index RGS_CARD_IDX1 on RGS_CARD (REG_NUM)"),
        QStringLiteral("create index LASTDEKDATE on RGS_CARD (LASTDEK_DATE)"),
        QStringLiteral("create index RGS_CARD_IDX2 on RGS_CARD (REGDATE)"),
        QStringLiteral(R"(create table RGS_PERSON (
  PERSON_ID integer not null,
  CARD_ID integer,
  NAME char(100) not null,
  EGN char(10) not null,
  PERSON_TYPE integer not null,
  SOCGRUPA smallint,
  NOTES char(200),
  INV_PROC integer,
  INV_DATE char(20),
  TELK_NUM char(40),
  constraint PK_RGS_PERSON primary key (PERSON_ID)))"),
        QStringLiteral("create index FK_RGS_PERSON on RGS_PERSON (CARD_ID)"),
        QStringLiteral(R"(create table NOM (
  N integer not null primary key,
  GROUP1 char(50),
  GROUP2 char(50),
  GRUPA char(50),
  LDATA char(59),
  LREASON char(50),
  KARTFOR char(50),
  SOCGRUPA char(50),
  STATUS char(50),
  COUNTER integer,
  S_INFO varchar(50)))"),
        QStringLiteral(R"(create table INF_LOG (
  LOG_ID integer not null primary key,
  USER_ID integer not null,
  TYPE_T varchar(50),
  T_ID integer not null,
  T_TEXT blob sub_type text,
  C_DATE date,
  S_DATE date,
  U_NAME varchar(50)))"),
        QStringLiteral(R"(create table USERS (
  USER_ID integer not null primary key,
  NAME varchar(50) not null,
  LOGIN varchar(100) not null,
  ROLE_NAME varchar(20) not null,
  PASS_HASH varchar(255) not null))"),
        QStringLiteral("create unique index USERS_LOGIN on USERS (LOGIN)"),
        QStringLiteral(R"(create table KLAS_NOM (
  KLAS_ID integer,
  KLAS_TXT varchar(200),
  KLAS_COLUMN varchar(200),
  KLAS_VAJ smallint))"),
        QStringLiteral("create generator GEN_CARD_ID"),
        QStringLiteral("create generator GEN_PERSON_ID"),
        QStringLiteral("create generator GEN_LOG_ID"),
        QStringLiteral("create generator GEN_USER_ID"),
        QStringLiteral(R"(create trigger RGS_CARD_BI for RGS_CARD active before insert position 0 as
begin
  if (new.CARD_ID is null) then new.CARD_ID = gen_id(GEN_CARD_ID, 1);
end)"),
        QStringLiteral(R"(create trigger RGS_PERSON_BI for RGS_PERSON active before insert position 0 as
begin
  if (new.PERSON_ID is null) then new.PERSON_ID = gen_id(GEN_PERSON_ID, 1);
end)"),
        QStringLiteral(R"(create trigger INF_LOG_BI for INF_LOG active before insert position 0 as
begin
  if (new.LOG_ID is null) then new.LOG_ID = gen_id(GEN_LOG_ID, 1);
end)"),
        QStringLiteral(R"(create trigger USERS_BI for USERS active before insert position 0 as
begin
  if (new.USER_ID is null) then new.USER_ID = gen_id(GEN_USER_ID, 1);
end)"),
    };
    return statements;
}

// The key is "TABLE.COLUMN", case-sensitive. For example, ("RGS_CARD", "CLASSINFO") gives 250,
// while ("rgs_card", "CLASSINFO") gives 0. Numeric, date and blob columns such as POINTS or
// SYS_NOTES are not listed and also give 0. A length changed in a create statement must be changed
// here too.
int columnLength(const QString& table, const QString& column) {
    static const QHash<QString, int> lengths = {
        {QStringLiteral("RGS_CARD.ADRESS"), 100},       {QStringLiteral("RGS_CARD.L_CONDITIONS"), 150},
        {QStringLiteral("RGS_CARD.ASSETS"), 150},       {QStringLiteral("RGS_CARD.DEALS"), 150},
        {QStringLiteral("RGS_CARD.CHECK_NAME"), 100},   {QStringLiteral("RGS_CARD.GOT_HOUSE"), 100},
        {QStringLiteral("RGS_CARD.ADD_USER"), 20},      {QStringLiteral("RGS_CARD.CLASSINFO"), 250},
        {QStringLiteral("RGS_CARD.DOC_IDTXT"), 25},     {QStringLiteral("RGS_CARD.LASTDEK_ID"), 30},
        {QStringLiteral("RGS_CARD.POINTS_DESCR"), 20},  {QStringLiteral("RGS_PERSON.NAME"), 100},
        {QStringLiteral("RGS_PERSON.EGN"), 10},         {QStringLiteral("RGS_PERSON.NOTES"), 200},
        {QStringLiteral("RGS_PERSON.INV_DATE"), 20},    {QStringLiteral("RGS_PERSON.TELK_NUM"), 40},
        {QStringLiteral("NOM.GROUP1"), 50},             {QStringLiteral("NOM.GROUP2"), 50},
        {QStringLiteral("NOM.GRUPA"), 50},              {QStringLiteral("NOM.LDATA"), 59},
        {QStringLiteral("NOM.LREASON"), 50},            {QStringLiteral("NOM.KARTFOR"), 50},
        {QStringLiteral("NOM.SOCGRUPA"), 50},           {QStringLiteral("NOM.STATUS"), 50},
        {QStringLiteral("NOM.S_INFO"), 50},             {QStringLiteral("INF_LOG.TYPE_T"), 50},
        {QStringLiteral("INF_LOG.U_NAME"), 50},         {QStringLiteral("USERS.NAME"), 50},
        {QStringLiteral("USERS.LOGIN"), 100},           {QStringLiteral("USERS.ROLE_NAME"), 20},
    };
    return lengths.value(table + QLatin1Char('.') + column, 0);
}

// Same order as NomRow's fields and the insert in seedNomenclature. COUNTER and S_INFO hold
// settings, not lists, and are left out.
const QStringList& nomListColumns() {
    static const QStringList columns = {
        QStringLiteral("GROUP1"),  QStringLiteral("GROUP2"),   QStringLiteral("GRUPA"),
        QStringLiteral("LDATA"),   QStringLiteral("LREASON"),  QStringLiteral("KARTFOR"),
        QStringLiteral("SOCGRUPA"), QStringLiteral("STATUS"),
    };
    return columns;
}

} // namespace pelvor
