// Database URLs as the history reads them: which kind of database, what is refused, what a
// message shows of them, and the server's identity under every spelling.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/RunKeeper.h"
#include "tests/history/TestDatabases.h"

namespace nuv::history {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(HistoryUrls, EverySpellingOfAServerIsAServerAndShownWithoutItsPassword) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"postgresql://owner:SECRET@db.lab/hist", "postgresql://owner:***@db.lab/hist"},
      {"POSTGRESQL://owner:SECRET@db.lab/hist", "POSTGRESQL://owner:***@db.lab/hist"},
      {"Postgres://owner:SECRET@db.lab/hist", "Postgres://owner:***@db.lab/hist"},
      {"postgresql://owner:pw?SECRET@db.lab/hist", "postgresql://owner:***@db.lab/hist"},
      {"postgresql://owner@db.lab/hist?password=SECRET&sslmode=require",
       "postgresql://owner@db.lab/hist?password=***&sslmode=require"},
      {"postgresql://owner@db.lab/hist?sslpassword=SECRET",
       "postgresql://owner@db.lab/hist?sslpassword=***"},
      {"host=db.lab user=owner password=SECRET dbname=hist",
       "host=db.lab user=owner password=*** dbname=hist"},
      {"host=db.lab password = 'SEC RET' dbname=hist", "host=db.lab password = *** dbname=hist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto address = addressOf(c.url);
    EXPECT_EQ(address.kind, DatabaseKind::Postgres);
    EXPECT_EQ(address.shown, c.shown);
    EXPECT_EQ(shownUrl(c.url), c.shown);
    EXPECT_THAT(address.server, Not(HasSubstr("SEC")));
    EXPECT_THAT(urlWithoutPassword(c.url), Not(HasSubstr("SEC")));
    EXPECT_TRUE(isPostgresUrl(c.url));
  }
}

// libpq skips any run of white space around a keyword's "=", however long.
TEST(HistoryUrls, KeywordsAfterALongRunOfWhiteSpaceAreStillKeywords) {
  const std::string blanks(80, ' ');
  for (const auto& url :
       {blanks + "host=db.lab password=SECRET", "host=db.lab password" + blanks + "=SECRET",
        "password" + std::string(80, '\v') + "=SECRET host=db.lab"}) {
    SCOPED_TRACE(url);
    const auto address = addressOf(url);
    EXPECT_EQ(address.kind, DatabaseKind::Postgres);
    EXPECT_THAT(address.shown, Not(HasSubstr("SEC")));
    EXPECT_THAT(urlWithoutPassword(url), Not(HasSubstr("SEC")));
  }
}

TEST(HistoryUrls, WhatNamesNoUsableDatabaseIsRefusedNeverTakenForAFile) {
  const std::pair<std::string, const char*> cases[] = {
      {"postgressql://owner:SECRET@db.lab/hist", "unknown scheme \"postgressql:\""},
      {"mysql://owner:SECRET@db.lab/hist", "unknown scheme \"mysql:\""},
      {"postgresql:/owner:SECRET@db.lab/hist", "missing \"=\" after \"postgresql:/owner:***@"},
      {"file:history.sqlite?mode=memory", "unknown scheme \"file:\""},
      {"sqlite:", "in memory or a temporary one"},
      {":memory:", "in memory or a temporary one"},
      {"sqlite::memory:", "in memory or a temporary one"},
      {"hots=db.lab password=SECRET", "invalid connection option \"hots\""},
      {"./x://owner:SECRET@db", "looks like a server's URL"},
      {"postgresql://owner:pw%zzSECRET@db.lab/h", "invalid percent-encoded token: \"***\""},
      {"postgresql://o:SECRET@[::1/h", "IPv6 host address"},
      {"host=x password='SECRET" + std::string(30000, 'a') + "'", "longer than 2048 bytes"},
  };
  for (const auto& [url, why] : cases) {
    SCOPED_TRACE(url);
    const auto before = std::filesystem::current_path();
    try {
      addressOf(url);
      ADD_FAILURE() << "taken";
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), HistoryError::Kind::BadUrl);
      EXPECT_THAT(error.what(), HasSubstr(why));
      EXPECT_THAT(error.what(), Not(HasSubstr("SECRET")));
    }
    // keepRun never makes a file of it either.
    const std::string local = test::freshSqliteFile("refused");
    EXPECT_THROW(
        keepRun(test::sampleRun("DQ1", 2, "2024-05-17T14:03:09Z", "PASS", 12000), url, local),
        HistoryError);
    EXPECT_FALSE(std::filesystem::exists(local));
    std::error_code ignored;
    EXPECT_FALSE(std::filesystem::exists(url, ignored));
  }
}

TEST(HistoryUrls, FilesAreFilesWithOrWithoutTheirScheme) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ana/history.sqlite", "/home/ana/history.sqlite"},
      {"sqlite:/home/ana/history.sqlite", "/home/ana/history.sqlite"},
      {"SQLite:runs.sqlite", "runs.sqlite"},
      {"C:history.sqlite", "C:history.sqlite"},
      {"./postgressql:x.sqlite", "./postgressql:x.sqlite"},
  };
  for (const auto& [url, path] : cases) {
    const auto address = addressOf(url);
    EXPECT_EQ(address.kind, DatabaseKind::Sqlite) << url;
    EXPECT_EQ(address.target, path) << url;
  }
}

TEST(HistoryUrls, OneServerHasOneIdentityHoweverItIsSpelt) {
  const char* spellings[] = {
      "postgresql://bench:pw@db.lab/nuv_history",
      "postgres://bench@DB.lab:5432/nuv_history",
      "POSTGRESQL://bench:other@db.lab/nuv_history?sslmode=require&connect_timeout=5",
      "postgresql://db.lab/nuv_history?connect_timeout=5&user=bench",
      "host=db.lab dbname=nuv_history user=bench password=pw",
      "dbname=nuv_history   port=5432 host=db.lab user=bench",
  };
  for (const char* url : spellings) {
    EXPECT_EQ(addressOf(url).server, "postgresql://bench@db.lab:5432/nuv_history") << url;
  }
  EXPECT_EQ(addressOf("postgresql://nuv:x@/postgres?host=/tmp/pg&port=54329").server,
            "postgresql://nuv@/postgres?host=%2Ftmp%2Fpg&port=54329");
  EXPECT_NE(addressOf("postgresql://bench@db.lab/other").server,
            addressOf("postgresql://bench@db.lab/nuv_history").server);
  EXPECT_NE(addressOf("postgresql://ana@db.lab/nuv_history").server,
            addressOf("postgresql://bench@db.lab/nuv_history").server);
  EXPECT_TRUE(sameServer("postgresql://bench@db.lab/nuv_history?sslmode=require",
                         addressOf(spellings[0]).server))
      << "an outbox row of an earlier version: the URL without its password";
}

TEST(HistoryUrls, LibpqsOwnTextsAreShownWithoutThePassword) {
  const std::string url = "postgresql://owner:s%40SECRET@db.lab/hist";
  EXPECT_EQ(withoutSecrets("bad token \"s%40SECRET\" in " + url + ", or s@SECRET", url),
            "bad token \"***\" in postgresql://owner:***@db.lab/hist, or ***");
}

}  // namespace
}  // namespace nuv::history
