#include "host/cupsjob.h"

#include <cups/cups.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace cupsjob {
namespace {

int limit_ms = 10000;

// How long the server may stay silent before libcups asks whether to go on;
// the overshoot past the deadline is at most this.
constexpr double kQuietSeconds = 0.25;

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// libcups calls this each time the server has been quiet for kQuietSeconds:
// go on waiting until the submit's deadline, then give up.
int KeepWaiting(http_t*, void* deadline) { return NowSeconds() < *static_cast<const double*>(deadline) ? 1 : 0; }

void SetReason(char* reason, std::size_t size, const char* text) {
  if (reason && size) std::snprintf(reason, size, "%s", text);
}

// Where the server is, for a reason: host:port, or the local socket's path.
void ServerName(const char* server, int port, char* where, std::size_t size) {
  if (server[0] == '/')
    std::snprintf(where, size, "%s", server);
  else
    std::snprintf(where, size, "%s:%d", server, port);
}

// One submit's connection, the server's name and the submit's deadline, and
// where its reason goes.
struct Link {
  http_t* http;
  char where[300];
  double deadline;
  char* reason;
  std::size_t reason_size;
};

void ClosedReason(const Link& link) {
  char own[400];
  std::snprintf(own, sizeof own, "The CUPS server %s closed the connection.", link.where);
  SetReason(link.reason, link.reason_size, own);
}

// Why the connection broke: its errno, or that the server ended it (libcups
// records a connection the server closed as EPIPE, or as nothing at all).
void LostReason(const Link& link) {
  const int error = httpError(link.http);
  if (error == 0 || error == EPIPE) return ClosedReason(link);
  char own[400];
  std::snprintf(own, sizeof own, "The connection to the CUPS server %s failed: %s", link.where, std::strerror(error));
  SetReason(link.reason, link.reason_size, own);
}

// libcups reports a broken connection as an internal error with errno's
// text, which is "Success" when the server merely closed it.
bool LostConnection(const Link& link, const char* text) {
  return cupsLastError() == IPP_STATUS_ERROR_INTERNAL &&
         (httpError(link.http) != 0 || !text || !*text || std::strcmp(text, std::strerror(0)) == 0);
}

// CUPS's own reason for the call that just failed, else why the connection
// broke, else `fallback`.
void CupsReason(const Link& link, const char* fallback) {
  const char* text = cupsLastError() > IPP_STATUS_OK_CONFLICTING ? cupsLastErrorString() : nullptr;
  if (text && LostConnection(link, text))
    LostReason(link);
  else
    SetReason(link.reason, link.reason_size, text && *text ? text : fallback);
}

// Refuses a name that could make the request's path other than the queue's:
// CUPS's rule for queue names.
bool IsQueueName(const char* name) {
  std::size_t len = 0;
  for (; name[len]; ++len) {
    const unsigned char c = static_cast<unsigned char>(name[len]);
    if (c <= ' ' || c == 127 || std::strchr("/\\?'\"#", c)) return false;
  }
  return len > 0 && len < 128;
}

// The reason for a failed HTTP exchange (sending the document), where CUPS
// sets none of its own.
void HttpReason(const Link& link, http_status_t status) {
  if (status == HTTP_STATUS_ERROR) {
    LostReason(link);
    return;
  }
  char own[300];
  std::snprintf(own, sizeof own, "The document did not reach CUPS: %s", httpStatus(status));
  SetReason(link.reason, link.reason_size, own);
}

int HundredthsOfMm(double points) { return static_cast<int>(std::lround(points * 2540 / 72)); }

// The pages' own paper as the job's media, by its PWG name (the shorter
// side first, as paper is fed: a landscape page is turned onto it), and no
// scaling to the queue's paper.
void AddPaper(ipp_t* request, const Paper& paper) {
  const int a = HundredthsOfMm(paper.width);
  const int b = HundredthsOfMm(paper.height);
  if (const pwg_media_t* media = pwgMediaForSize(std::min(a, b), std::max(a, b)))
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media->pwg);
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
}

// No password prompt ever reaches the terminal: a queue that wants one fails.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

constexpr const char* kRawMakeAndModel = "Local Raw Printer";

// Asks the queue at `uri` for its make and model: a raw queue has no
// driver. A question the server leaves unanswered leaves `accepted` as it is.
void AskDriver(const Link& link, const char* uri, const char* resource, Accepted& accepted) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-make-and-model");
  ipp_t* response = cupsDoRequest(link.http, request, resource);
  ipp_attribute_t* make = response ? ippFindAttribute(response, "printer-make-and-model", IPP_TAG_ZERO) : nullptr;
  const char* text = make ? ippGetString(make, 0, nullptr) : nullptr;
  if (text && *text && std::strcmp(text, kRawMakeAndModel) != 0) {
    accepted.raw = false;
    std::snprintf(accepted.driver, sizeof accepted.driver, "%s", text);
  }
  ippDelete(response);
}

// Submits on an open connection, with IPP requests on that connection only:
// libcups's destination look-ups fall back to a connection of their own
// that no bound covers.
bool SubmitOn(const Link& link, const char* queue, const char* title, const char* format, const Paper* paper,
              const void* data, std::size_t len, Accepted* accepted) {
  http_t* http = link.http;
  char name[256];
  if (queue && *queue) {
    std::snprintf(name, sizeof name, "%s", queue);
  } else {
    const char* found = cupsGetDefault2(http);
    if (!found) {
      CupsReason(link, "There is no default CUPS destination.");
      return false;
    }
    std::snprintf(name, sizeof name, "%s", found);
    name[std::strcspn(name, "/")] = '\0';  // an lpoptions instance prints on its queue
  }
  if (!IsQueueName(name)) {
    char own[300];
    std::snprintf(own, sizeof own, "\"%s\" is not a CUPS queue name.", name);
    SetReason(link.reason, link.reason_size, own);
    return false;
  }
  char uri[HTTP_MAX_URI];
  char resource[300];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s", name);
  std::snprintf(resource, sizeof resource, "/printers/%s", name);

  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  if (title) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
  if (paper) AddPaper(request, *paper);
  ipp_t* response = cupsDoRequest(http, request, resource);
  ipp_attribute_t* id = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
  const int job_id = id ? ippGetInteger(id, 0) : 0;
  ippDelete(response);
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING || job_id <= 0) {
    CupsReason(link, "CUPS did not create the job.");
    return false;
  }
  bool ok = false;
  http_status_t sent = cupsStartDocument(http, name, job_id, title, format, 1);
  if (sent == HTTP_STATUS_CONTINUE) sent = cupsWriteRequestData(http, static_cast<const char*>(data), len);
  if (sent != HTTP_STATUS_CONTINUE) {
    HttpReason(link, sent);
  } else if (cupsFinishDocument(http, name) > IPP_STATUS_OK_CONFLICTING) {
    CupsReason(link, "CUPS did not accept the document.");
  } else {
    ok = true;
  }
  if (ok && accepted) {
    accepted->id = job_id;
    std::snprintf(accepted->queue, sizeof accepted->queue, "%s", name);
    AskDriver(link, uri, resource, *accepted);
  }
  // A server that refused the document is told to drop the job; after a lost
  // connection the server drops the unfinished document itself, and asking
  // would only spend the rest of the bound.
  if (!ok && sent != HTTP_STATUS_ERROR && NowSeconds() < link.deadline) cupsCancelJob2(http, name, job_id, 0);
  return ok;
}

// libcups restarts a wait that a signal interrupts with the wait's whole
// length, so a signal that keeps coming (a timer, a stream of SIGWINCH)
// would hold a submit to a silent server for ever. The signals the caller
// handles are therefore held for the submit (at most the bound) and
// delivered as it returns; signals that end the program or are ignored stay
// as they are, and faults are never held. (SIGPIPE needs nothing: libcups
// ignores it for the whole process on first use.)
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction action {};
      if (IsFault(sig) || sigaction(sig, nullptr, &action) != 0) continue;
      if ((action.sa_flags & SA_SIGINFO) || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN))
        sigaddset(&held, sig);
    }
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  static bool IsFault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP || sig == SIGSYS ||
           sig == SIGABRT;
  }
  sigset_t saved_;
};

// Why the connection failed: libcups keeps no reason (its own says "Host is
// down" for a refusal), so one plain connect, bounded by what is left of the
// bound, learns it; a refusal is answered at once.
void ConnectReason(const Link& link, const char* server, int port) {
  const char* why = "no answer";
  const double left = link.deadline - NowSeconds();
  char service[16];
  std::snprintf(service, sizeof service, "%d", port);
  http_addrlist_t* addresses = left > 0 ? httpAddrGetList(server, AF_UNSPEC, service) : nullptr;
  if (addresses) {
    const int fd = socket(httpAddrFamily(&addresses->addr), SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto whole = static_cast<time_t>(left);
    timeval wait{whole, static_cast<suseconds_t>((left - static_cast<double>(whole)) * 1e6)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const bool reached =
        fd >= 0 && connect(fd, &addresses->addr.addr, static_cast<socklen_t>(httpAddrLength(&addresses->addr))) == 0;
    if (fd >= 0 && !reached) why = errno == EINPROGRESS ? "no answer" : std::strerror(errno);
    if (fd >= 0) close(fd);
    httpAddrFreeList(addresses);
    // It takes connections, so it ended libcups's own before libcups saw it
    // made (a reset at once, on a loaded machine).
    if (reached) return ClosedReason(link);
  } else if (left > 0) {
    why = "unknown host";
  }
  char own[400];
  std::snprintf(own, sizeof own, "Unable to reach the CUPS server %s: %s", link.where, why);
  SetReason(link.reason, link.reason_size, own);
}

}  // namespace

bool Submit(const char* queue, const char* title, const char* format, const void* data, std::size_t len, char* reason,
            std::size_t reason_size, const Paper* paper, Accepted* accepted) {
  SetReason(reason, reason_size, "");
  if (accepted) *accepted = Accepted{};
  const HeldSignals held;
  Link link{nullptr, {}, NowSeconds() + limit_ms / 1000.0, reason, reason_size};
  // The server as libcups finds it: CUPS_SERVER, client.conf, the local socket.
  const char* server = cupsServer();
  const int port = ippPort();
  ServerName(server, port, link.where, sizeof link.where);
  link.http = httpConnect2(server, port, nullptr, AF_UNSPEC, cupsEncryption(), 1, limit_ms, nullptr);
  if (!link.http) {
    ConnectReason(link, server, port);
    return false;
  }
  httpSetTimeout(link.http, kQuietSeconds, KeepWaiting, &link.deadline);
  cupsSetPasswordCB2(NoPassword, nullptr);
  const bool ok = SubmitOn(link, queue, title, format, paper, data, len, accepted);
  httpClose(link.http);
  if (!ok && NowSeconds() >= link.deadline) {
    // What libcups reports for a wait it gave up is no reason at all.
    char own[400];
    std::snprintf(own, sizeof own, "The CUPS server %s did not answer within %g s.", link.where, limit_ms / 1000.0);
    SetReason(reason, reason_size, own);
  }
  return ok;
}

namespace cupsjob_testing {
void SetLimitMs(int ms) { limit_ms = ms; }
}  // namespace cupsjob_testing

}  // namespace cupsjob
