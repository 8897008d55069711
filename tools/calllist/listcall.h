// The call a contact's card goes to, as the label program will read it from
// its line of TOLV.LBL: which call is written, and which station the label
// program looks up for it.
#pragma once

#include <cstddef>
#include <string>

namespace calllist {

enum CallVerdict {
  CallUsable,
  NoCall,      // nothing but blanks
  CannotHold,  // the label program drops it, or looks up a call the US callbook cannot hold
};

// Judges the call `text` (trimmed and upper-cased first) for the line with
// running number `number`. For a usable call, `written` is the call field of
// the line and `station` the home call the label program looks up: a
// portable designator that would be looked up in its place is moved after
// the home call (KH6/W1AW is written W1AW/KH6). For a call the callbook
// cannot hold, `written` is the call trimmed and upper-cased.
CallVerdict ListCall(const char* text, std::size_t length, std::size_t number, std::string& written,
                     std::string& station);

// The QSL manager a text names, as loggers write it: "VIA K3MGR", "QSL VIA
// K3MGR", "K3MGR DIRECT", "MGR: K3MGR". Usable, as ListCall gives it, when
// exactly one station the label program can look up stands among its words;
// NoCall for blanks alone; CannotHold for any other text (BURO, DIRECT, a
// manager outside the US, two managers).
CallVerdict ManagerCall(const char* text, std::size_t length, std::size_t number, std::string& written,
                        std::string& station);

// The part of a call its station is known by: the station ListCall gives
// for a usable call, else the longest part shaped like a call (of two alike
// the later), else the whole call; trimmed and upper-cased.
std::string HomeCall(const char* text, std::size_t length);

// The one station, of any country, that a QSL_VIA text names ("VIA
// DL1ABC", "K3MGR DIRECT"): its first call there, upper-cased; false when it
// names none or more than one.
bool RouteCall(const char* text, std::size_t length, std::string& call);

// True when `call` (either case) begins as a US call sign does: K, N or W,
// or AA to AL. Every other A call belongs to another country; the label
// program's own reader takes any A, K, N or W call.
bool IsUsCall(const std::string& call);

// True when `call` is a US call (IsUsCall) and the lookup program's search
// key for it has the shape of a record's key: a prefix of at most two
// characters, the digit, a suffix of at most three.
bool CallbookCanHold(const std::string& call);

}  // namespace calllist
