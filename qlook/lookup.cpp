#include "qlook/lookup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dos/pathfile.h"

char RecordBuffer[RecordSize];
TextFile Database;
std::int32_t SearchCount = RecordCount;

namespace {

constexpr const char* kTitle = "United States Amateur Radio Call Listings";
constexpr const char* kFirstNotice = "Name and mailing address of a station by its call sign";
constexpr const char* kSecondNotice = "Calls are keyed AANAAA: up to two letters, a digit, the suffix";
constexpr const char* kImproper = "improper format! format is AANAAA";
constexpr const char* kPrompt = "call?> ";
constexpr const char* kNotFound[] = {"call: ", " not found"};

constexpr std::size_t Length(const char* text) { return std::string_view(text).size(); }
constexpr std::size_t kLineEnd = 2;  // CR LF

// The most the program hands over in one write, line ends included: every
// text it puts together is a fixed text, the search key or a record field
// cut to its width, so nothing it writes can be longer than these. The
// not-found line, which gives the whole key back, is the longest.
constexpr std::size_t kLongestLine = std::max({
    kLineEnd + Length(kTitle) + kLineEnd,        // the banner's empty line goes with the title
    Length(kFirstNotice) + kLineEnd + kLineEnd,  // and the empty line after it with the notice
    Length(kSecondNotice) + kLineEnd,
    Length(kImproper) + kLineEnd,
    Length(kPrompt),
    Length(kNotFound[0]) + (SearchKeySize - 1) + Length(kNotFound[1]) + kLineEnd,
    // The entry: "CALL  C  (PP)  CODE", "FIRST M LAST SUFFIX", the street,
    // "CITY, ST ZIP".
    CallKey.width + 2 + CallLineChar.width + 3 + CallLinePair.width + 3 + CallLineCode.width + kLineEnd,
    FirstName.width + 1 + MiddleInitial.width + 1 + LastName.width + 1 + NameSuffix.width + kLineEnd,
    Street.width + kLineEnd,
    City.width + 2 + State.width + 1 + Zip.width + kLineEnd,
});

char FieldBuffer1[LineMax + 1];
char FieldBuffer2[LineMax + 1];
char FieldBuffer3[LineMax + 1];

// One output line (the banner's empty lines with their neighbours) is
// assembled here and handed over whole in one write.
char OutputLine[kLongestLine];
std::size_t OutputLength = 0;

void Put(const char* text, std::size_t length) {
  // A longer line is a fault of this program: it ends by the abort signal,
  // which the label program takes as a failed lookup, instead of handing
  // over a line cut short.
  if (length > sizeof OutputLine - OutputLength) std::abort();
  std::memcpy(OutputLine + OutputLength, text, length);
  OutputLength += length;
}
void Put(const char* text) { Put(text, std::strlen(text)); }
void PutByte(char byte) { Put(&byte, 1); }
void PutLineEnd() { Put("\r\n", 2); }

void Flush() {
  WriteOutput(OutputLine, OutputLength);
  OutputLength = 0;
}

void WriteLine(const char* text) {
  Put(text);
  PutLineEnd();
  Flush();
}

void WriteLineEnd() {
  PutLineEnd();
  Flush();
}

// The failure message of an open: a line end, the message, a line end.
void WriteOpenFailure(const char* message) {
  WriteLineEnd();
  WriteLine(message);
}

// Reads one line of standard input into LineBuffer, without its line end
// (LF, a CR right before it belonging to it); characters past the 129th are
// dropped. Returns false when the input ended before any character or line
// end was read.
bool ReadPromptLine() {
  std::size_t length = 0;
  bool read_any = false;
  bool pending_cr = false;
  auto keep = [&](char c) {
    if (length < LineMax) LineBuffer[length++] = c;
  };
  for (;;) {
    int byte = ReadInputByte();
    if (byte < 0) break;
    read_any = true;
    if (byte == '\n') {
      pending_cr = false;
      break;
    }
    if (pending_cr) keep('\r');
    pending_cr = byte == '\r';
    if (!pending_cr) keep(static_cast<char>(byte));
  }
  if (pending_cr) keep('\r');
  LineBuffer[length] = '\0';
  return read_any;
}

static_assert(LineMax == pathfile::kHeadSize, "the head is read into LineBuffer");

// The head of the database file, as text: cut at the first LF, then at the
// first CR. Returns the number of bytes read.
std::size_t ReadHead(TextFile& file) {
  std::size_t got = ReadText(file, LineBuffer, LineMax);
  LineBuffer[got] = '\0';
  pathfile::CutLine(LineBuffer);
  return got;
}

void CountRecords() {
  std::int64_t whole = Database.size / static_cast<std::int64_t>(RecordSize);
  if (whole > INT32_MAX) whole = INT32_MAX;
  SearchCount = whole > RecordCount ? static_cast<std::int32_t>(whole) : RecordCount;
}

void CopyWord(const char* word) {
  std::size_t length = strnlen(word, LineMax);
  std::memcpy(LineBuffer, word, length);
  LineBuffer[length] = '\0';
}

void LookupPass() {
  if (!BuildSearchKey()) {
    WriteLine(kImproper);
    return;
  }
  if (FindCall(Database, RecordBuffer, SearchKey, SearchCount) >= 0) {
    PrintEntry();
    return;
  }
  Put(kNotFound[0]);
  Put(SearchKey);
  Put(kNotFound[1]);
  WriteLineEnd();
}

}  // namespace

void WriteBanner() {
  PutLineEnd();
  WriteLine(kTitle);
  Put(kFirstNotice);
  PutLineEnd();
  WriteLineEnd();
  WriteLine(kSecondNotice);
}

bool OpenCallDatabase() {
  if (!OpenText(Database, pathfile::kDatabasePath)) {
    WriteOpenFailure("*** Could not find Quorbit file");
    return false;
  }
  if (pathfile::IsPathFile(LineBuffer, ReadHead(Database))) {
    CloseText(Database);
    if (!OpenText(Database, pathfile::Target(LineBuffer))) {
      WriteOpenFailure("*** Could not open Quorbit file");
      return false;
    }
  }
  CountRecords();
  return true;
}

void PrintEntry() {
  FieldText(FieldBuffer1, RecordBuffer + CallKey.offset, CallKey.width);
  FieldText(FieldBuffer2, RecordBuffer + CallLinePair.offset, CallLinePair.width);
  FieldText(FieldBuffer3, RecordBuffer + CallLineCode.offset, CallLineCode.width);
  Put(FieldBuffer1);
  Put("  ");
  PutByte(RecordBuffer[CallLineChar.offset]);
  Put("  (");
  Put(FieldBuffer2);
  Put(")  ");
  Put(FieldBuffer3);
  WriteLineEnd();

  FieldText(FieldBuffer1, RecordBuffer + FirstName.offset, FirstName.width);
  FieldText(FieldBuffer2, RecordBuffer + LastName.offset, LastName.width);
  FieldText(FieldBuffer3, RecordBuffer + NameSuffix.offset, NameSuffix.width);
  Put(FieldBuffer1);
  PutByte(' ');
  PutByte(RecordBuffer[MiddleInitial.offset]);
  PutByte(' ');
  Put(FieldBuffer2);
  PutByte(' ');
  Put(FieldBuffer3);
  WriteLineEnd();

  FieldText(FieldBuffer1, RecordBuffer + Street.offset, Street.width);
  WriteLine(FieldBuffer1);

  FieldText(FieldBuffer1, RecordBuffer + City.offset, City.width);
  FieldText(FieldBuffer2, RecordBuffer + State.offset, State.width);
  FieldText(FieldBuffer3, RecordBuffer + Zip.offset, Zip.width);
  Put(FieldBuffer1);
  Put(", ");
  Put(FieldBuffer2);
  PutByte(' ');
  Put(FieldBuffer3);
  WriteLineEnd();
}

int QLook(int argc, char** argv) {
  WriteBanner();
  if (!OpenCallDatabase()) return 1;
  LookupMode mode = argc > 1 ? ArgumentMode : InteractiveMode;
  if (mode == ArgumentMode) CopyWord(argv[1]);
  for (;;) {
    WriteLineEnd();
    if (mode == InteractiveMode) {
      Put(kPrompt);
      Flush();
      if (!ReadPromptLine() || LineBuffer[0] == '\0') break;
      WriteLineEnd();
    }
    LookupPass();
    if (mode == ArgumentMode) break;
  }
  return OutputFailed() ? 2 : 0;
}
