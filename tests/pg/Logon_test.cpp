// Connexion on a real server: the three forms of the database text, the
// credentials that always win, and every refusal answered with its SQLSTATE.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "PgSupport.h"

using kup::Value;
using pgtest::Env;
using pgtest::PgTest;
using pgtest::ScopedEnv;

namespace {

struct LogonCase {
  const char* what;
  std::string database, user, password;
  std::vector<std::pair<const char*, std::string>> env;  // set for the case only
  const char* state;                                      // nullptr: logged on
  const char* fragment;
};

struct PgLogon : PgTest {
  std::filesystem::path dir = "/tmp/kup-pgt-" + std::to_string(::getpid());
  int silent = -1;  // a socket that takes connections and never answers
  void SetUp() override {
    PgTest::SetUp();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pg_service.conf") << "[kup_essai]\nhost=" << Env("PGHOST") << "\ndbname=korvane\nuser=kup_intrus\npassword=faux\n";
    silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = (dir / ".s.PGSQL.1").string();
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
  }
  void TearDown() override {
    ::close(silent);
    std::filesystem::remove_all(dir);
  }
};

TEST_F(PgLogon, AnswersEveryOutcomeWithTheServersSqlstate) {
  const std::string host = Env("PGHOST"), port = Env("PGPORT").empty() ? "5432" : Env("PGPORT");
  const std::string full = "host=" + host + " port=" + port +
                           " dbname=korvane user=kup_intrus password=faux client_encoding=LATIN1";
  const std::vector<LogonCase> cases = {
      {"a database name, the server from PGHOST", "korvane", "kup_test", "kup_test_mdp", {}, nullptr, ""},
      {"a service entry; its user and password lose", "service=kup_essai", "kup_test", "kup_test_mdp",
       {{"PGSERVICEFILE", (dir / "pg_service.conf").string()}}, nullptr, ""},
      {"a full connection string; its credentials and encoding lose", full, "kup_test", "kup_test_mdp", {}, nullptr,
       ""},
      {"a second database of the server holding what a site installs, and nothing else", "korvane_site",
       "kup_test", "kup_test_mdp", {}, nullptr, ""},
      {"wrong password", "korvane", "kup_test", "faux", {}, "28P01", "password authentication failed"},
      {"unknown user", "korvane", "personne", "faux", {}, "28P01", "personne"},
      {"unknown database", "absente", "kup_test", "kup_test_mdp", {}, "3D000", "absente"},
      {"server down", "host=" + dir.string() + "/rien dbname=korvane", "kup_test", "kup_test_mdp", {}, "08001",
       "aucun serveur ne répond"},
      {"a server that never answers", "host=" + dir.string() + " port=1 dbname=korvane connect_timeout=2", "kup_test",
       "kup_test_mdp", {}, "08001", "2 s"},
      {"not an application user (the logon check)", "korvane", "kup_intrus", "kup_intrus_mdp", {}, "28000",
       "kup_intrus"},
      // libpq would fill an empty credential from PGUSER, PGPASSWORD or ~/.pgpass.
      {"empty password", "korvane", "kup_test", "", {{"PGPASSWORD", "kup_test_mdp"}}, "28000", ""},
      {"empty user", "korvane", "", "kup_test_mdp", {{"PGUSER", "kup_test"}}, "28000", ""},
      {"a NUL byte in the password", "korvane", "kup_test", std::string("kup_test_mdp\0x", 14), {}, "22021", ""},
      // libpq would take the user's name for the database's.
      {"an empty database text", "", "kup_test", "kup_test_mdp", {}, "08001", "KUP_ChaineSQL"},
      {"a blank database text", "  ", "kup_test", "kup_test_mdp", {}, "08001", "KUP_ChaineSQL"},
      {"a connection string naming no database", "host=" + host, "kup_test", "kup_test_mdp", {}, "08001",
       "KUP_ChaineSQL"},
      {"an address naming no database", "postgresql://?host=" + host + "&dbname=", "kup_test", "kup_test_mdp", {},
       "08001", "KUP_ChaineSQL"},
      // libpq echoes an address it cannot read, password included.
      {"a malformed address holding a password", "postgresql://dupont:topsecret@[::1/korvane", "kup_test",
       "kup_test_mdp", {}, "08001", "illisible"},
      {"a password libpq cannot decode", "postgresql://dupont:top%zzsecret@localhost/korvane", "kup_test",
       "kup_test_mdp", {}, "08001", "illisible"},
      // A password that holds what ends it for libpq is cut there, and the
      // pieces echoed: a blank, a '/' or an '@' in the address, an '&' in its query.
      {"a blank in an unquoted password", "host=" + host + " dbname=korvane password=top secret", "kup_test",
       "kup_test_mdp", {}, "08001", "illisible"},
      {"a '/' in the address's password", "postgresql://u:ab/cdefgh@localhost:5491/korvane", "kup_test",
       "kup_test_mdp", {}, "08001", "option de connexion port"},
      {"an '@' in the address's password", "postgresql://dupont:top@secret@localhost/korvane", "kup_test",
       "kup_test_mdp", {}, "08001", "(option host)"},
      {"an '&' in the query's password", "postgresql:///korvane?host=" + host + "&password=top&secret", "kup_test",
       "kup_test_mdp", {}, "08001", "illisible"},
      {"a password cut where its writer did not", "dbname=korvane password=p/w@x&y z?#=", "kup_test", "kup_test_mdp",
       {}, "08001", "illisible"},
      {"a short password beside a bad value", "dbname=korvane password=a sslmode=jamais", "kup_test", "kup_test_mdp",
       {}, "08001", "option de connexion sslmode"},
      // The logon's own password never reaches libpq's or the server's texts:
      // hiding it in them would garble them and tell what it is.
      {"a password that is a piece of the server's text", "korvane", "kup_test", "tion", {}, "28P01",
       "password authentication failed"},
      {"a password that is also a piece of the database text", "dbname=korvane application_name=production",
       "kup_test", "tion", {}, "28P01", "password authentication failed"},
      {"the logon's password written in the database text, echoed by the server",
       "dbname=korvane options='-c statement_timeout=kup_test_mdp'", "kup_test", "kup_test_mdp", {}, "22023",
       "***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv env(c.env);
    t.app.G_ChaineSQL = c.database;
    t.flash.clear();
    kup::Args args{Value(c.user), Value(c.password)};
    kup::Connexion(t.app, args, kup::DefaultOraBackendFactory());
    auto reply = kup::bridgeclient::DecodeReply(t.flash.returnValue());
    ASSERT_EQ(reply.values.size(), 3u) << t.flash.returnValue();
    for (const std::string& secret : {std::string("secret"), c.password}) {
      if (secret.size() > 4) {
        EXPECT_EQ(t.flash.returnValue().find(secret), std::string::npos) << t.flash.returnValue();
      }
    }
    // No value of the text (libpq quotes them), and nothing masked.
    if (std::string(c.state ? c.state : "") == "08001")
      EXPECT_EQ(reply.values[2].find_first_of("\"*"), std::string::npos) << reply.values[2];
    if (!c.state) {
      EXPECT_EQ(reply.values[1], "") << reply.values[2];
      ASSERT_NE(t.app.G_OraSession, nullptr);
      s = t.app.G_OraSession;
      // Logged on as the given user, speaking UTF-8.
      ASSERT_TRUE(call("PK_RAP_HTML.FUSIONNERHTML", {{"h", 3, 112, "é {UTILISATEUR}"},
                                                     {"l", 1, 9, ""},
                                                     {"r", 3, 112, " "},
                                                     {"c", 2, 9, Value::null()},
                                                     {"e", 2, 9, Value::null()}}))
          << errorsText();
      EXPECT_EQ(s->vParameterValue("r"), Value("é kup_test"));
      continue;
    }
    EXPECT_EQ(reply.values[1], "-1");
    EXPECT_EQ(reply.values[2].rfind(std::string(c.state) + ": ", 0), 0u) << reply.values[2];
    EXPECT_NE(reply.values[2].find(c.fragment), std::string::npos) << reply.values[2];
    EXPECT_EQ(t.app.G_OraSession, nullptr);
  }
}

// The logon check waits for a lock another session holds: the logon still
// answers within its time limit, and so does a logon hearing the stop.
TEST_F(PgLogon, TheWholeLogonKeepsItsTimeLimit) {
  pgtest::RawConnection holder;
  ASSERT_TRUE(holder.ok());
  ASSERT_EQ(holder.value("select pg_advisory_lock(4242)::text"), "");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    holder.value("select pg_advisory_unlock(4242)");
  });
  t.app.G_ChaineSQL = "dbname=korvane connect_timeout=2";
  kup::Args args{Value("kup_lent"), Value("kup_lent_mdp")};
  auto start = std::chrono::steady_clock::now();
  kup::Connexion(t.app, args, kup::DefaultOraBackendFactory());
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  release.join();
  auto reply = kup::bridgeclient::DecodeReply(t.flash.returnValue());
  ASSERT_EQ(reply.values.size(), 3u) << t.flash.returnValue();
  EXPECT_EQ(reply.values[1], "-1");
  EXPECT_EQ(reply.values[2].rfind("57014: ", 0), 0u) << reply.values[2];
  EXPECT_LT(took, 5.0);
  EXPECT_EQ(t.app.G_OraSession, nullptr);
}

// Over TCP without a verified certificate the password may go to another
// server: the logon says so in the log; over the Unix socket it says nothing.
TEST_F(PgLogon, WarnsOfANetworkLogonWithoutAVerifiedCertificate) {
  pgtest::Relay network(true);
  // A socket folder as the host, while libpq dials the address.
  const std::string socketHost = "host=" + Env("PGHOST") + " hostaddr=127.0.0.1 port=" +
                                 std::to_string(network.port()) + " dbname=korvane";
  for (const auto& [database, warned] : std::vector<std::pair<std::string, bool>>{
           {network.database() + " sslmode=prefer", true}, {socketHost, true}, {"korvane", false}}) {
    SCOPED_TRACE(database);
    t.log.entries.clear();
    t.app.G_ChaineSQL = database;
    kup::Args args{Value("kup_test"), Value("kup_test_mdp")};
    kup::Connexion(t.app, args, kup::DefaultOraBackendFactory());
    EXPECT_NE(t.app.G_OraSession, nullptr) << t.flash.returnValue();
    bool found = false;
    for (const auto& line : t.log.lines("data"))
      found |= line.find("sans certificat vérifié") != std::string::npos &&
               line.find("sslmode=verify-full") != std::string::npos;
    EXPECT_EQ(found, warned);
  }
}

TEST(PgSqlState, ReadsTheStateInBase36AndNeverGivesTheSpecialNumbers) {
  EXPECT_EQ(kup::SqlStateNumber("P0001"), 41990401);
  EXPECT_EQ(kup::SqlStateNumber("28P01"), 3764881);
  EXPECT_EQ(kup::SqlStateNumber("01000"), 46656);  // the lowest error class
  for (const char* odd : {"", "p0001", "00000", "000C8", "123456"})
    EXPECT_EQ(kup::SqlStateNumber(odd), kup::SqlStateNumber("XX000")) << odd;
}

}  // namespace

namespace {

// What a site installs makes no user and holds no password.
TEST(PgSiteSql, TheSiteFilesMakeNoUserAndHoldNoPassword) {
  auto site = std::filesystem::path(KUP_PG_FIXTURE).parent_path().parent_path() / "sql" / "site";
  int files = 0;
  for (const auto& f : std::filesystem::directory_iterator(site)) {
    if (f.path().extension() != ".sql") continue;
    ++files;
    std::ifstream in(f.path());
    std::string text;  // the statements, without their comments
    for (std::string line; std::getline(in, line);) text += kup::LCase(line.substr(0, line.find("--"))) + "\n";
    SCOPED_TRACE(f.path().string());
    for (size_t at = text.find("login"); at != std::string::npos; at = text.find("login", at + 1))
      EXPECT_EQ(text.compare(at >= 2 ? at - 2 : 0, 2, "no"), 0) << text.substr(at >= 20 ? at - 20 : 0, 40);
    EXPECT_EQ(text.find("password"), std::string::npos);
  }
  EXPECT_GE(files, 3);
}

}  // namespace
