// The CUPS client against a private CUPS server: what reaches the queue's
// printer, the default destination, and the failures a user meets (a queue
// that is not there or refuses jobs, a server that is down, silent or ends
// the connection at once).
#include "host/cupsjob.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cupsserver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBoundSeconds = 10.0;
constexpr int kJobWaitMs = 10000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Result {
  bool ok;
  std::string reason;
  double seconds;
};

Result Submit(const char* queue, const std::string& bytes, const char* format = cupsjob::kRaw,
              const char* title = "LABRIX labels") {
  char reason[512];
  const auto start = Clock::now();
  const bool ok = cupsjob::Submit(queue, title, format, bytes.data(), bytes.size(), reason, sizeof reason);
  return {ok, reason, SecondsSince(start)};
}

// A listening socket on 127.0.0.1 that never accepts: connecting works, then
// nothing ever answers. Closing it leaves a port nothing listens on.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Port() const { return port_; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Points this process's libcups at `server` for one test.
class ServerEnv {
 public:
  explicit ServerEnv(const std::string& server) {
    if (const char* now = getenv("CUPS_SERVER")) saved_ = now, had_ = true;
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(nullptr);
  }
  ~ServerEnv() {
    if (had_)
      setenv("CUPS_SERVER", saved_.c_str(), 1);
    else
      unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }

 private:
  bool had_ = false;
  std::string saved_;
};

class CupsJobTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::CupsServer::Installed()) GTEST_SKIP() << "cupsd is not installed (Debian package cups)";
    std::string reason;
    ASSERT_TRUE(server_.Start(&reason)) << reason;
    labels_ = server_.AddRawQueue("labels", &reason);
    ASSERT_FALSE(labels_.empty()) << reason;
  }

  void ExpectJobsDone() {
    std::string reason;
    EXPECT_TRUE(server_.WaitJobsDone(kJobWaitMs, &reason)) << reason;
  }

  testsupport::CupsServer server_;
  std::string labels_;
};

std::string EveryByte() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST_F(CupsJobTest, RawJobsReachThePrinterUnchangedAndInOrder) {
  std::string large;
  while (large.size() < 300 * 1024) large += EveryByte();
  const std::vector<std::string> payloads = {
      // A label block as the label program prints it: double-width heading,
      // CR LF line ends, an end-of-file byte.
      "\x0e"
      "DL1ABC\r\nJohn Smith\r\n12 High St\r\n\r\n\x1a",
      std::string("\0\xff\r\n\0\0\xff\r", 8),
      EveryByte(),
      large,
  };
  std::string expected;
  for (const std::string& bytes : payloads) {
    const Result result = Submit("labels", bytes);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.reason, "");
    expected += bytes;
    ExpectJobsDone();
    ASSERT_EQ(ReadFile(labels_), expected) << "after a job of " << bytes.size() << " bytes";
  }
  std::vector<testsupport::CupsServer::Job> jobs;
  std::string reason;
  ASSERT_TRUE(server_.Jobs(&jobs, &reason)) << reason;
  ASSERT_EQ(jobs.size(), payloads.size());
  for (const auto& job : jobs) {
    EXPECT_EQ(job.queue, "labels");
    EXPECT_EQ(job.title, "LABRIX labels");
    EXPECT_EQ(job.format, cupsjob::kRaw);
  }
}

TEST_F(CupsJobTest, EmptyQueueNameIsTheDefaultDestination) {
  std::string reason;
  ASSERT_FALSE(server_.AddRawQueue("other", &reason).empty()) << reason;
  const Result before = Submit("", "x\r\n");
  EXPECT_FALSE(before.ok);
  EXPECT_NE(before.reason, "");

  ASSERT_TRUE(server_.SetDefault("labels", &reason)) << reason;
  const Result after = Submit("",
                              "\x0e"
                              "DEFAULT\r\n");
  ASSERT_TRUE(after.ok) << after.reason;
  ExpectJobsDone();
  EXPECT_EQ(ReadFile(labels_),
            "\x0e"
            "DEFAULT\r\n");
}

TEST_F(CupsJobTest, PdfToARawQueueArrivesUnchanged) {
  const std::string pdf =
      "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
      "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n"
      "trailer<</Root 1 0 R>>\n%%EOF\n";
  const Result result = Submit("labels", pdf, "application/pdf", "sheet");
  ASSERT_TRUE(result.ok) << result.reason;
  ExpectJobsDone();
  EXPECT_EQ(ReadFile(labels_), pdf);
  std::vector<testsupport::CupsServer::Job> jobs;
  std::string reason;
  ASSERT_TRUE(server_.Jobs(&jobs, &reason)) << reason;
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].format, "application/pdf");
  EXPECT_EQ(jobs[0].title, "sheet");
}

// An accepted job tells its id and its queue, the default destination by
// name; a queue with a driver is told from a raw one by its make and model.
TEST_F(CupsJobTest, AnAcceptedJobTellsItsIdItsQueueAndWhetherTheQueueIsRaw) {
  std::string reason;
  const bool postscript = testsupport::CupsServer::PostScriptInstalled();
  if (postscript) {
    ASSERT_FALSE(server_.AddPostScriptQueue("driven", {}, &reason).empty()) << reason;
  }
  ASSERT_TRUE(server_.SetDefault("labels", &reason)) << reason;
  struct Case {
    const char* queue;
    const char* told;
    bool raw;
  };
  std::vector<Case> cases = {{"labels", "labels", true}, {"", "labels", true}};
  if (postscript) cases.push_back({"driven", "driven", false});
  int last_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    char why[512];
    cupsjob::Accepted accepted;
    ASSERT_TRUE(cupsjob::Submit(c.queue, "t", cupsjob::kRaw, "x\r\n", 3, why, sizeof why, nullptr, &accepted)) << why;
    EXPECT_GT(accepted.id, last_id);
    last_id = accepted.id;
    EXPECT_STREQ(accepted.queue, c.told);
    EXPECT_EQ(accepted.raw, c.raw) << accepted.driver;
    EXPECT_EQ(std::string(accepted.driver).empty(), c.raw) << accepted.driver;
  }
  std::vector<testsupport::CupsServer::Job> jobs;
  ASSERT_TRUE(server_.Jobs(&jobs, &reason)) << reason;
  ASSERT_EQ(jobs.size(), cases.size());
  EXPECT_EQ(jobs.back().id, last_id);
}

TEST_F(CupsJobTest, QueueThatIsNotThereFailsWithCupsReason) {
  const Result result = Submit("nosuchqueue", "x\r\n");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason, "");
  EXPECT_LT(result.seconds, kBoundSeconds);
  std::vector<testsupport::CupsServer::Job> jobs;
  std::string reason;
  ASSERT_TRUE(server_.Jobs(&jobs, &reason)) << reason;
  EXPECT_TRUE(jobs.empty());
}

TEST_F(CupsJobTest, QueueThatRefusesJobsFailsWithCupsReason) {
  std::string reason;
  ASSERT_TRUE(server_.Reject("labels", &reason)) << reason;
  const Result result = Submit("labels", "x\r\n");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason.find("not accepting jobs"), std::string::npos) << result.reason;
  EXPECT_EQ(ReadFile(labels_), "");
}

// A queue name from the environment never becomes another path on the server.
TEST_F(CupsJobTest, NameThatIsNoQueueNameIsRefusedBeforeAnyRequest) {
  for (const char* name : {"../admin", "labels/x", "lab els", "labels?x", "labels#x", "lab\x01"}) {
    const Result result = Submit(name, "x\r\n");
    EXPECT_FALSE(result.ok) << name;
    EXPECT_NE(result.reason.find("is not a CUPS queue name"), std::string::npos) << name << ": " << result.reason;
  }
  std::vector<testsupport::CupsServer::Job> jobs;
  std::string reason;
  ASSERT_TRUE(server_.Jobs(&jobs, &reason)) << reason;
  EXPECT_TRUE(jobs.empty());
}

TEST(CupsJobNoServer, ClosedPortFailsAtOnceWithAReason) {
  Listener gone;
  ASSERT_NE(gone.Port(), 0);
  gone.Close();
  const std::string address = "127.0.0.1:" + std::to_string(gone.Port());
  ServerEnv env(address);
  const Result result = Submit("labels", "x\r\n");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason.find(address), std::string::npos) << result.reason;
  EXPECT_LT(result.seconds, kBoundSeconds);
}

// A server that ends every connection at once, however it ends it: the
// reason says so and names the server (libcups's own is errno 0's "Success"),
// for a named queue and for the default destination alike.
TEST(CupsJobNoServer, ServerThatEndsTheConnectionAtOnceIsToldAsSuch) {
  using Way = testsupport::ClosingServer::Way;
  for (const Way way : {Way::kClose, Way::kCloseAfterRequest, Way::kReset}) {
    testsupport::ClosingServer server(way);
    ASSERT_NE(server.Address(), "");
    for (const char* queue : {"labels", ""}) {
      const Result result = Submit(queue, "x\r\n");
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.reason, "The CUPS server " + server.Address() + " closed the connection.")
          << static_cast<int>(way) << " '" << queue << "'";
      EXPECT_LT(result.seconds, 2.0);
    }
  }
}

int signals_seen = 0;
void CountSignal(int) { ++signals_seen; }

// A server that takes the connection and never answers holds the caller no
// longer than the bound, also while a handled signal keeps coming; the
// caller's handler has run by the time the submit returns, so the caller can
// act on it then.
TEST(CupsJobNoServer, SilentServerFailsWithinTheBoundWhileSignalsArrive) {
  Listener silent;
  ASSERT_NE(silent.Port(), 0);
  ServerEnv env("127.0.0.1:" + std::to_string(silent.Port()));
  cupsjob::cupsjob_testing::SetLimitMs(1500);

  struct sigaction action {
  }, old{};
  action.sa_handler = CountSignal;  // no SA_RESTART: waits see EINTR
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  itimerval every{{0, 50000}, {0, 50000}}, off{};
  signals_seen = 0;
  setitimer(ITIMER_REAL, &every, nullptr);
  const Result result = Submit("labels", "x\r\n");
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  cupsjob::cupsjob_testing::SetLimitMs(10000);

  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason.find("did not answer"), std::string::npos) << result.reason;
  EXPECT_GE(result.seconds, 1.4);
  EXPECT_LT(result.seconds, 2.5);
  EXPECT_GE(signals_seen, 1);
}

// The bytes of an HTTP answer to Create-Job: job 7 made.
std::string CreatedJobAnswer() {
  ipp_t* answer = ippNew();
  ippSetVersion(answer, 2, 0);
  ippSetStatusCode(answer, IPP_STATUS_OK);
  ippSetRequestId(answer, 1);
  ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
  ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
  ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
  std::string body;
  ippWriteIO(
      &body,
      [](void* to, ipp_uchar_t* data, std::size_t len) -> ssize_t {
        static_cast<std::string*>(to)->append(reinterpret_cast<char*>(data), len);
        return static_cast<ssize_t>(len);
      },
      1, nullptr, answer);
  ippDelete(answer);
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Reads what arrives on `fd` until it has been quiet for 100 ms.
void Drain(int fd) {
  char buffer[4096];
  pollfd wait{fd, POLLIN, 0};
  while (poll(&wait, 1, 100) > 0 && read(fd, buffer, sizeof buffer) > 0) {
  }
}

// A server that makes the job, then drops the connection while the document
// is on its way: a failure naming the server, at once (no wait on the lost
// connection).
TEST(CupsJobNoServer, ConnectionDroppedDuringTheDocumentFailsAtOnce) {
  Listener server;
  ASSERT_NE(server.Port(), 0);
  std::thread drop([&] {
    pollfd wait{server.Fd(), POLLIN, 0};
    if (poll(&wait, 1, 5000) <= 0) return;
    const int fd = accept(server.Fd(), nullptr, nullptr);
    if (fd < 0) return;
    Drain(fd);  // Create-Job
    const std::string answer = CreatedJobAnswer();
    if (write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return;
    char head[256];
    if (read(fd, head, sizeof head) <= 0) return;  // Send-Document begins
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
  });
  ServerEnv env("127.0.0.1:" + std::to_string(server.Port()));
  const Result result = Submit("labels", std::string(4 << 20, 'x'));
  drop.join();
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason.find("CUPS server 127.0.0.1:" + std::to_string(server.Port())), std::string::npos)
      << result.reason;
  EXPECT_LT(result.seconds, 2.0);
}

}  // namespace
