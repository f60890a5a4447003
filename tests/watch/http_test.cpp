// SPDX-License-Identifier: Apache-2.0
// The interface of a centre, as programs use it and as others try it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "reflyze/files.h"
#include "reflyze/simulate.h"
#include "reflyze/watch.h"
#include "tests/watch/Browser.h"
#include "watch/http/Api.h"
#include "watch/http/Overdue.h"

namespace reflyze::watch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class HttpTest : public ::testing::Test {
 protected:
  HttpTest() : folder_(fs::temp_directory_path() / ("reflyze-http-" + std::to_string(getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "page" / "deep");
    for (const char* name :
         {"secret.txt", "page/centre.html", "page/app.js", "page/.hidden", "page/deep/a.js"})
      std::ofstream(folder_ / name) << "text of " << name;
    options_.store = (folder_ / "w.db").string();
    options_.page = (folder_ / "page").string();
    options_.port = 0;
    options_.jobs = 1;
  }
  ~HttpTest() override {
    centre_.reset();
    fs::remove_all(folder_);
  }
  HttpTest(const HttpTest&) = delete;
  HttpTest& operator=(const HttpTest&) = delete;

  void Start() {
    centre_.reset();
    centre_ = OpenCentre(options_);
    centre_->Start();
    port_ = centre_->Port();
  }
  static std::string Example(const std::string& name) {
    const std::vector<char> bytes = ReadFile(std::string(REFLYZE_SOURCE_DIR) + "/examples/" + name);
    return {bytes.begin(), bytes.end()};
  }
  Heard Get(const std::string& path, const std::string& headers = "") const {
    return Ask(port_, "GET", path, "", headers);
  }
  Heard Do(const std::string& method, const std::string& path, const std::string& body = "") const {
    return Ask(port_, method, path, body);
  }
  // Asks again until the answer suits, for what the centre does by itself.
  template <typename Suits>
  json Eventually(const std::string& path, const Suits& suits) const {
    json value;
    for (int i = 0; i < 200; ++i) {
      value = Get(path).Json();
      if (suits(value)) return value;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << path << " stays " << value;
    return value;
  }
  std::string NewToken(const json& asked, const std::string& headers) const {
    const Heard heard = Ask(port_, "POST", "/tokens", asked.dump(), headers);
    EXPECT_EQ(heard.status, 201) << heard.body;
    return "Authorization: Bearer " + heard.Json().value("token", "") + "\r\n";
  }

  const fs::path folder_;
  CentreOptions options_;
  std::unique_ptr<Centre> centre_;
  int port_ = 0;
};

constexpr const char* kAda = "Authorization: Basic YWRhOmxvdmVsYWNlMQ==\r\n";  // ada:lovelace1

TEST_F(HttpTest, TakesTracesAndShowsWhatTheyCameTo) {
  Start();
  EXPECT_EQ(Do("PUT", "/fibres/north", R"({"title":"North","confirm":1,"every_s":0})").status, 201);
  EXPECT_EQ(Do("PUT", "/fibres/north", R"({"from":"A"})").Json()["title"], "North");
  EXPECT_EQ(Get("/fibres/north").Json()["state"], "no baseline");
  const std::string trace = Example("current-40km.sor"), before = Example("baseline-40km.sor");
  EXPECT_EQ(Do("PUT", "/fibres/north/baseline", before).Json()["events"].size(), 7U);
  EXPECT_EQ(Get("/fibres/north").Json()["state"], "not measured");
  const Heard first = Do("PUT", "/fibres/north/traces", trace),
              again = Do("POST", "/fibres/north/traces", trace);
  EXPECT_EQ(first.status, 201);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(first.Json()["id"], again.Json()["id"]);
  const std::string id = first.Json()["id"].dump();
  const Heard back = Get("/fibres/north/traces/" + id);
  EXPECT_EQ(back.body, trace);
  EXPECT_EQ(back.Header("Content-Disposition"), "attachment; filename=\"north-" + id + ".sor\"");
  const json alarm = Eventually("/alarms?fibre=north",
                                [](const json& value) { return value["alarms"].size() == 1; })["alarms"][0];
  EXPECT_EQ(alarm["kind"], "loss");
  EXPECT_NEAR(alarm["km"].get<double>(), 22.88, 0.01);
  const json fibre = Get("/fibres").Json()["fibres"][0];
  EXPECT_EQ(fibre["state"], alarm["severity"]);
  EXPECT_EQ(fibre["unacknowledged"], 1);
  const std::string acknowledge = "/alarms/" + alarm["id"].dump() + "/acknowledge";
  EXPECT_EQ(Do("POST", acknowledge).Json()["acknowledged_by"], "local");
  EXPECT_EQ(Do("POST", acknowledge).status, 409);
  EXPECT_EQ(Get("/fibres/north").Json()["unacknowledged"], 0);
  EXPECT_EQ(Get("/audit").Json()["deeds"][0]["what"], "acknowledge");
  EXPECT_NE(Get("/metrics").body.find("reflyze_traces_compared_total 1\n"), std::string::npos);
  // A second trace at the same time: a page of one ends between the two.
  EXPECT_EQ(Do("PUT", "/fibres/north/traces", before).status, 201);
  const json page = Get("/fibres/north/traces?limit=1").Json();
  const json next = Get("/fibres/north/traces?limit=1&before=" + page["next"].get<std::string>()).Json();
  EXPECT_NE(page["traces"][0]["id"], next["traces"].at(0)["id"]);
}

TEST_F(HttpTest, ChangedLimitsHoldForTheNextTrace) {
  Start();
  Do("PUT", "/fibres/north", R"({"confirm":1,"every_s":0})");
  EXPECT_EQ(Do("PUT", "/fibres/north/baseline", Example("baseline-40km.sor")).status, 201);
  EXPECT_EQ(Get("/audit").Json()["deeds"][0]["what"], "baseline");
  const json events = Get("/fibres/north/baseline").Json()["events"];
  const char* wide = R"({"lt_db":30,"rt_db":30,"ct_db_per_km":30,"eel_db":30})";
  const char* usual = R"({"lt_db":0.2,"rt_db":2,"ct_db_per_km":0.05,"eel_db":0.5})";
  const std::vector<char> link =
      ReadFile(std::string(REFLYZE_SOURCE_DIR) + "/examples/links/current-40km.json");
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(Do("PUT", "/limits/default", i == 1 ? wide : usual).status, 200);
    const std::string trace = Simulate(std::string(link.begin(), link.end()), 7 + i).trace.Bytes();
    EXPECT_EQ(Do("PUT", "/fibres/north/traces", trace).status, 201);
    const json rows = Eventually("/fibres/north/comparisons", [&](const json& value) {
      return value["comparisons"].size() == i + 1;
    })["comparisons"];
    EXPECT_EQ(rows[0]["changed"], i != 1) << rows[0];
    EXPECT_EQ(Get("/alarms").Json()["alarms"].size(), i == 1 ? 0U : 1U);
  }
  EXPECT_EQ(Get("/fibres/north/baseline").Json()["events"], events);
}

TEST_F(HttpTest, RefusesWithAReason) {
  Start();
  Do("PUT", "/fibres/north", "{}");
  const struct {
    const char *method, *path, *body;
    int status;
  } cases[] = {
      {"PUT", "/fibres/north/traces", "no trace at all", 422},
      {"PUT", "/fibres/north/traces", "", 422},
      {"PUT", "/fibres/south/traces", "no trace at all", 404},
      {"PUT", "/fibres/.x/traces", "no trace at all", 404},
      {"PUT", "/fibres/a%20b", "{}", 422},
      {"PUT", "/fibres/a", "[]", 400},
      {"PUT", "/fibres/a", R"({"titel":"x"})", 422},
      {"PUT", "/fibres/a", R"({"title":5})", 422},
      {"PUT", "/fibres/a", R"({"title":"two\nlines"})", 422},
      {"PUT", "/fibres/a", R"({"confirm":18446744073709551615})", 422},
      {"PUT", "/fibres/a", R"({"limits":"none"})", 422},
      {"PUT", "/fibres/a", R"({"route":{"type":"Point"}})", 422},
      {"PUT", "/limits/strict", R"({"lt_db":-1})", 422},
      {"GET", "/fibres/north/baseline", "", 404},
      {"GET", "/fibres/north/place?km=1", "", 404},
      {"GET", "/fibres/north/traces?limit=0", "", 400},
      {"GET", "/fibres/north/traces?before=now", "", 400},
      {"GET", "/fibres/north/traces?bevore=1", "", 400},
      {"POST", "/alarms/1/acknowledge", "", 404},
      {"DELETE", "/fibres/south", "", 404},
      {"DELETE", "/alarms", "", 405},
      {"GET", "/nothing/here", "", 404},
  };
  for (const auto& one : cases) {
    const Heard heard = Do(one.method, one.path, one.body);
    EXPECT_EQ(heard.status, one.status) << one.method << " " << one.path << " " << one.body << heard.body;
    EXPECT_FALSE(heard.Json().value("error", "").empty()) << heard.body;
  }
  EXPECT_EQ(Get("/fibres").Json()["fibres"].size(), 1U);
  EXPECT_EQ(Get("/audit").Json()["deeds"].size(), 1U) << "what was refused is no deed";
  const std::string deep(100000, '[');
  EXPECT_EQ(Do("PUT", "/fibres/a", R"({"route":)" + deep).status, 400);
}

TEST_F(HttpTest, PeopleDoWhatTheirRoleAllows) {
  options_.listen = "0.0.0.0";
  EXPECT_THROW(OpenCentre(options_), Error) << "nobody to answer to";
  SetCentreUser(options_.store, {"ada", "lovelace1", "administrator"});
  Start();
  EXPECT_EQ(Get("/fibres").status, 401);
  EXPECT_EQ(Get("/health").status, 200);
  EXPECT_EQ(Get("/fibres", "Authorization: Bearer rfz_none\r\n").status, 401);
  EXPECT_EQ(Get("/fibres", "Authorization: Digest x\r\n").status, 401);
  for (const char* fibre : {"/fibres/north", "/fibres/south"})
    EXPECT_EQ(Ask(port_, "PUT", fibre, "{}", kAda).status, 201);
  const std::string probe = NewToken({{"name", "probe"}, {"fibres", "east no*th"}}, kAda);
  const std::string reader = NewToken({{"name", "wall"}, {"role", "reader"}}, kAda);
  const std::string past = NewToken({{"name", "old"}, {"role", "reader"}, {"expires_at", 1}}, kAda);
  const std::string night = NewToken({{"name", "night"}, {"role", "operator"}}, kAda);
  const std::string trace = Example("current-40km.sor");
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/north/traces", trace, probe).status, 201);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/south/traces", trace, probe).status, 403);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/north/baseline", trace, probe).status, 403);
  EXPECT_EQ(Get("/fibres/north", probe).status, 403);
  EXPECT_EQ(Get("/fibres", reader).status, 200);
  EXPECT_EQ(Get("/fibres", past).status, 401);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/north/traces", trace, reader).status, 403);
  EXPECT_EQ(Ask(port_, "POST", "/deliveries/retry", "", reader).status, 403);
  EXPECT_EQ(Ask(port_, "POST", "/deliveries/retry", "", night).status, 200);
  for (const char* path : {"/users", "/tokens", "/audit"}) EXPECT_EQ(Get(path, night).status, 403);
  EXPECT_EQ(Ask(port_, "PUT", "/limits/default", "{}", night).status, 403);
  EXPECT_EQ(Get("/tokens", kAda).body.find("rfz_"), std::string::npos) << "secrets are shown once";
  // The last administrator stays.
  EXPECT_EQ(Ask(port_, "DELETE", "/users/ada", "", kAda).status, 409);
  EXPECT_EQ(Ask(port_, "PUT", "/users/ada", R"({"role":"reader"})", kAda).status, 409);
  EXPECT_EQ(Ask(port_, "DELETE", "/tokens/1", "", kAda).status, 204);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/north/traces", trace, probe).status, 401);
  EXPECT_EQ(Get("/audit?limit=1", kAda).Json()["deeds"][0]["who"], "ada");
  // All of it is still there for the next centre.
  Start();
  EXPECT_EQ(Get("/fibres/north", reader).status, 200);
}

TEST_F(HttpTest, SessionsEndAndPasswordsArePaced) {
  SetCentreUser(options_.store, {"ada", "lovelace1", "administrator"});
  Start();
  EXPECT_EQ(Get("/fibres").status, 401) << "with a user, this machine has to say who asks too";
  const Heard in = Do("POST", "/login", R"({"name":"ada","password":"lovelace1"})");
  const std::string set = in.Header("Set-Cookie");
  for (const char* word : {"HttpOnly", "SameSite=Strict", "Path=/"})
    EXPECT_NE(set.find(word), std::string::npos) << set;
  const std::string cookie = "Cookie: other=1; " + set.substr(0, set.find(';')) + "\r\n";
  const std::string own = "X-Requested-With: page\r\n", elsewhere = "Sec-Fetch-Site: cross-site\r\n";
  EXPECT_EQ(Get("/me", cookie).Json()["name"], "ada");
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/a", "{}", cookie).status, 403);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/a", "{}", cookie + own).status, 201);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/a", "{}", cookie + "Sec-Fetch-Site: same-origin\r\n").status, 200);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/a", "{}", cookie + own + elsewhere).status, 403);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/a", "{}", kAda).status, 200);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/a", "{}", std::string(kAda) + elsewhere).status, 403);
  EXPECT_EQ(
      Ask(port_, "PUT", "/fibres/a", "{}", std::string(kAda) + "Origin: http://evil.example\r\n").status,
      403);
  // A new password ends what the old one began.
  EXPECT_EQ(Ask(port_, "PUT", "/users/ada", R"({"password":"babbage22"})", kAda).status, 200);
  EXPECT_EQ(Get("/me", cookie).Json()["role"], "nobody");
  EXPECT_EQ(Get("/fibres", kAda).status, 401);
  const Heard anew = Do("POST", "/login", R"({"name":"ada","password":"babbage22"})");
  const std::string next = "Cookie: " + anew.Header("Set-Cookie").substr(0, 51) + "\r\n";
  EXPECT_EQ(Get("/fibres", next).status, 200);
  EXPECT_EQ(Ask(port_, "POST", "/logout", "", next + own).status, 204);
  EXPECT_EQ(Get("/fibres", next).status, 401);
  Heard last;
  for (int i = 0; i < 6; ++i) last = Do("POST", "/login", R"({"name":"eve","password":"guess"})");
  EXPECT_EQ(last.status, 429);
  EXPECT_FALSE(last.Header("Retry-After").empty());
}

TEST_F(HttpTest, BelievesTheProxyAndNoOtherName) {
  SetCentreUser(options_.store, {"ada", "lovelace1", "administrator"});
  options_.trustedHeader = "X-Remote-User";
  Start();
  EXPECT_EQ(Get("/me", "X-Remote-User: ada\r\n").Json()["role"], "administrator");
  EXPECT_EQ(Get("/fibres", "X-Remote-User: eve\r\n").status, 403);
  EXPECT_EQ(Get("/fibres", "X-Remote-User: ada\r\nx-remote-user: eve\r\n").status, 400);
  EXPECT_EQ(Ask(port_, "PUT", "/fibres/a", "{}", "X-Remote-User: ada\r\n").status, 403);
  const Line line(port_);  // a name elsewhere that leads to this machine
  line.Say("GET /fibres HTTP/1.1\r\nHost: evil.example\r\nX-Remote-User: ada\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(line.Hear().status, 421);
}

TEST_F(HttpTest, PicturesBehindTheMapComeFromOneServer) {
  for (const char* bad :
       {"tiles/{z}/{x}/{y}", "https://t.example/{z}/{x}.png", "https://t.example; script-src *;/{z}/{x}/{y}",
        "https://[::1]:80/{z}/{x}/{y}", "https://a_b.example/{z}/{x}/{y}", "https://*/{z}/{x}/{y}",
        "https://t.example,x/{z}/{x}/{y}", "https://a:b@t.example/{z}/{x}/{y}"}) {
    options_.tiles = bad;
    EXPECT_THROW(OpenCentre(options_), Error) << bad;
  }
  options_.tiles = "https://t.example:8443/base/{z}/{x}/{y}.png?key=1";
  Start();
  EXPECT_NE(
      Get("/").Header("Content-Security-Policy").find("blob: https://t.example:8443; connect-src 'self'"),
      std::string::npos);
  EXPECT_EQ(Get("/map").Json(), (json{{"tiles", options_.tiles}, {"credit", nullptr}}));
}

TEST_F(HttpTest, ShowsThePageAndNothingBesideIt) {
  Start();
  const Heard page = Get("/");
  EXPECT_EQ(page.body, "text of page/centre.html");
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page.Header("Content-Security-Policy").find("default-src 'none'"), 0U);
  EXPECT_EQ(Get("/app.js").Header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(Get("/", "If-None-Match: " + page.Header("ETag") + "\r\n").status, 304);
  for (const char* path :
       {"/../secret.txt", "/..%2fsecret.txt", "/%2e%2e/secret.txt", "/..%5csecret.txt", "/.hidden", "/deep",
        "/deep/a.js", "/deep%2fa.js", "//secret.txt", "/app.js/", "/app.js%00.html", "/./app.js", "/%",
        "/%ff", "/app%c0%aejs", "/%ed%a0%80", "/fibres/../secret.txt", "/fibres/..%2f..%2fsecret.txt/traces",
        "/%252e%252e%252fsecret.txt"}) {
    const Heard heard = Get(path);
    EXPECT_GE(heard.status, 400) << path;
    EXPECT_EQ(heard.body.find("text of"), std::string::npos) << path;
  }
}

TEST_F(HttpTest, NobodySplitsHeadersOrMessages) {
  Start();
  for (const char* path :
       {"/fibres/a%0d%0aSet-Cookie:%20x=1", "/a%0d%0aX-Evil:%201", "/news?x=%0d%0aX-Evil:1"}) {
    const Heard heard = Get(path);
    EXPECT_GE(heard.status, 400) << path;
    EXPECT_EQ(heard.head.find("Evil"), std::string::npos);
    EXPECT_EQ(heard.head.find("Set-Cookie"), std::string::npos);
  }
  const char* heads[] = {
      "GET /fibres HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n",
      "GET /fibres HTTP/1.1\r\nHost: evil.example\r\nHost: localhost\r\n",
      "GET /fibres HTTP/1.1\r\n",
      "GET http://evil.example/fibres HTTP/1.1\r\nHost: localhost\r\n",
      "PUT /fibres/a HTTP/1.1\r\nHost: localhost\r\nX-Requested-With: x\r\nContent-Length: -1\r\n",
  };
  for (const std::string head : heads) {
    const Line line(port_);
    line.Say(head + "Connection: close\r\n\r\n");
    const int status = line.Hear().status;
    EXPECT_TRUE(status == 0 || status >= 400) << head << status;
  }
}

TEST_F(HttpTest, HugeAndSlowSendersHoldNobodyUp) {
  Start();
  Do("PUT", "/fibres/a", "{}");
  const std::string begin = " HTTP/1.1\r\nHost: localhost\r\nX-Requested-With: x\r\nConnection: close\r\n";
  const Line huge(port_);
  huge.Say("PUT /fibres/a/traces" + begin + "Content-Length: 99999999999\r\n\r\n");
  EXPECT_EQ(huge.Hear().status, 413) << "before a letter of the body came";
  const Line chunks(port_);  // says no length, and is cut off
  chunks.Say("PUT /fibres/a" + begin + "Transfer-Encoding: chunked\r\n\r\n");
  const std::string chunk = "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
  int taken = 0;
  while (taken < 64 && chunks.Say(chunk)) ++taken;
  EXPECT_LT(taken, 64);
  std::vector<std::unique_ptr<Line>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<Line>(port_));
    slow.back()->Say("PUT /fibres/a/traces HTTP/1.1\r\nHost: local");
  }
  EXPECT_EQ(Get("/fibres/a").status, 200);
  const Line head(port_);
  head.Say("GET /" + std::string(200000, 'a') + begin + "\r\n");
  const int status = head.Hear().status;
  EXPECT_TRUE(status == 0 || status >= 400) << status;
  EXPECT_EQ(Get("/fibres/a").status, 200);
}

TEST(HttpParts, WhoIsOverdueIsCutOff) {
  int pair[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  Overdue overdue;
  overdue.Open(&pair, pair[0], 1);
  overdue.Open(&other, other[0], 1);
  overdue.Allow(&other, 60000);
  overdue.Start();
  char letter = 0;
  EXPECT_EQ(recv(pair[1], &letter, 1, 0), 0) << "the end";
  EXPECT_EQ(recv(other[1], &letter, 1, MSG_DONTWAIT), -1) << "still open";
  overdue.Stop();
  for (const int one : {pair[0], pair[1], other[0], other[1]}) close(one);
}

TEST(HttpParts, SaysWhenToTryAgain) {
  const auto answer = [](const char* why) {
    try {
      throw StoreAway(why);
    } catch (...) {
      return Api::Failed();
    }
  };
  EXPECT_EQ(answer("server closed the connection").status, 503);
  EXPECT_EQ(answer("database or disk is full").status, 507);
  EXPECT_EQ(answer("database or disk is full").headers.at(0).first, "Retry-After");
  EXPECT_EQ(answer("password=geheim").body.find("geheim"), std::string::npos);
}

TEST_F(HttpTest, TellsNewsAsTheyCome) {
  Start();
  Do("PUT", "/fibres/a", "{}");
  const std::string ask = "GET /news HTTP/1.1\r\nHost: localhost\r\n";
  const Line line(port_);
  line.Say(ask + "\r\n");
  std::string text;
  line.HearUntil("retry: ", text);
  EXPECT_NE(text.find("text/event-stream"), std::string::npos);
  Do("PUT", "/fibres/b", "{}");
  line.HearUntil("\"b\"}", text);
  EXPECT_NE(text.find("event: fibre\ndata: {\"fibre\":\"b\"}\n"), std::string::npos) << text;
  const std::size_t at = text.find("id: ") + 4;
  const std::string id = text.substr(at, text.find('\n', at) - at);
  Do("DELETE", "/fibres/b");
  // Whoever comes back hears what was missed; one of another run hears that something was.
  const Line back(port_), lost(port_);
  std::string later, anew;
  back.Say(ask + "Last-Event-ID: " + id + "\r\n\r\n");
  back.HearUntil("gone", later);
  EXPECT_NE(later.find("\"gone\":true"), std::string::npos) << later;
  lost.Say(ask + "Last-Event-ID: older-7\r\n\r\n");
  lost.HearUntil("event: missed", anew);
  EXPECT_NE(anew.find("event: missed"), std::string::npos);
  const auto begun = std::chrono::steady_clock::now();
  centre_->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5)) << "who listens holds it up";
}

// Made for this test, and of use to nobody.
constexpr const char* kKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/xEpPjfpGbrUm9Z8
5907ncIGCSPUsEscyB1+SP+34MOhRANCAAQ2eiqGQsm6PNO41uYXWcUbuxTFkQL1
pAaSHlZzwdFTeBs8v3/W7ygj03wkT0wXqqn33HT1ZgmBG40LL4IYni/e
-----END PRIVATE KEY-----
)";
constexpr const char* kCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBfjCCASWgAwIBAgIUcRbVwz4P1Hae7xKLr34IPHuxPBwwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTEyMzAwMDEzN1oYDzIxMjYxMDMw
MDAwMTM3WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQ2eiqGQsm6PNO41uYXWcUbuxTFkQL1pAaSHlZzwdFTeBs8v3/W7ygj
03wkT0wXqqn33HT1ZgmBG40LL4IYni/eo1MwUTAdBgNVHQ4EFgQU6eIFogn8WcZm
bZ1PsSHYhlACcBAwHwYDVR0jBBgwFoAU6eIFogn8WcZmbZ1PsSHYhlACcBAwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiBrHFsXxkTFQCy1DKQrGTQC
KTK81fVNqU5KgpsRZzI2egIgKCYxzXtt7CR/CMk5MmBLzFuVxdbOFBdex7nQzJ7c
zt0=
-----END CERTIFICATE-----
)";

TEST_F(HttpTest, SpeaksTls) {
  const auto write = [&](const char* name, const char* text) {
    std::ofstream(folder_ / name) << text;
    return (folder_ / name).string();
  };
  options_.certificate = write("c.pem", kCertificate);
  EXPECT_THROW(OpenCentre(options_), Error) << "no key";
  options_.key = write("broken.pem", "no key");
  EXPECT_THROW(OpenCentre(options_), Error);
  options_.key = write("k.pem", kKey);
  SetCentreUser(options_.store, {"ada", "lovelace1", "administrator"});
  Start();
  EXPECT_EQ(Get("/health").status, 0) << "in the clear";
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  const std::string url = "https://127.0.0.1:" + std::to_string(port_) + "/login";
  std::string head;
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "X-Requested-With: test"), &curl_slist_free_all);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, R"({"name":"ada","password":"lovelace1"})");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_HEADER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &head);
  curl_easy_setopt(
      curl.get(), CURLOPT_WRITEFUNCTION, +[](char* text, std::size_t size, std::size_t count, void* to) {
        static_cast<std::string*>(to)->append(text, size * count);
        return size * count;
      });
  EXPECT_EQ(curl_easy_perform(curl.get()), CURLE_OK);
  EXPECT_NE(head.find("Set-Cookie: __Host-reflyze="), std::string::npos) << head;
  EXPECT_NE(head.find("; Secure"), std::string::npos) << head;
}

// Every name that a document refers to.
void Refer(const json& value, std::set<std::string>& names) {
  for (const auto& [key, part] : value.items()) {
    if (key == "$ref")
      names.insert(part.get<std::string>().substr(std::string("#/components/schemas/").size()));
    if (part.is_structured()) Refer(part, names);
  }
}

TEST_F(HttpTest, DescribesAllThatItAnswers) {
  Start();
  const json document = Get("/openapi.json").Json();
  std::set<std::string> used, there, described, told;
  Refer(document, used);
  for (const auto& [name, schema] : document["components"]["schemas"].items()) there.insert(name);
  EXPECT_EQ(used, there);
  for (const auto& [path, methods] : document["paths"].items()) {
    std::string real = path;
    for (std::size_t at; (at = real.find('{')) != std::string::npos;)
      real.replace(at, real.find('}') - at + 1, "7");
    for (const char* method : {"GET", "PUT", "POST", "DELETE"}) {
      std::string small(method);
      for (char& letter : small) letter = static_cast<char>(std::tolower(letter));
      if (path == "/news" || path == "/" || path == "/{file}") continue;
      const bool known = methods.contains(small);
      if (known) described.insert(method + (" " + path));
      EXPECT_EQ(Do(method, real).status == 405, !known) << method << " " << path;
      EXPECT_EQ(Do(method, real).body.find("there is nothing at"), std::string::npos) << path;
    }
  }
  // The table of the document for people says the same.
  std::ifstream text(std::string(REFLYZE_SOURCE_DIR) + "/docs/watch.md");
  for (std::string row; std::getline(text, row);) {
    if (row.rfind("| `", 0) != 0 || row.find(" /") == std::string::npos) continue;
    told.insert(row.substr(3, row.find('`', 3) - 3));
  }
  for (const char* page : {"GET /news", "GET /", "GET /{file}"}) EXPECT_EQ(told.erase(page), 1U) << page;
  EXPECT_EQ(told, described);
}

}  // namespace
}  // namespace reflyze::watch
