// The program-wide error table: one code left by the last store operation, its text from one
// constexpr table shared by the store, the operating system's errors (1-18) and the halt report.
// Err names the codes that this program sets or tests; an operating system's code passes through
// as Err(code).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace data {

// The values are indexes into kErrorText and must not be renumbered. The fixed underlying type int
// makes a cast such as Err(3) valid although no enumerator has that value; switches over Err must
// therefore allow for unnamed codes.
enum class Err : int {
  None = 0,
  FileNotFound = 2,
  AccessDenied = 5,
  DataFileMismatch = 27,
  SharingConflict = 32,
  RecordNotAvailable = 33,
  RecordNotFound = 35,
  InvalidDataFile = 36,
  FileNotOpen = 37,
  InvalidKeyFile = 38,
  CreatesDuplicateKey = 40,
  RecordAlreadyHeld = 43,
  KeyFileMustBeRebuilt = 46,
  FileAlreadyOpen = 51,
  NoCreateAttribute = 54,
  KeyAndFileMismatch = 56,
  ExclusiveAccessRequired = 63,
  SharingViolation = 64,
  FileOpenedReadOnly = 67,
  MemoFileNotFound = 73,
};

// A scoped enum does not convert to int by itself, so this is the one place that spells out the
// cast.
constexpr int code(Err e) { return int(e); }

// What callers of the store test for.
constexpr bool is_held(Err e) { return e == Err::RecordAlreadyHeld; }         // by another station
// Lets a caller treat a duplicate as an ordinary outcome and every other code as a failure, as the
// benchmark engine's add does.
constexpr bool is_duplicate(Err e) { return e == Err::CreatesDuplicateKey; }  // nothing written
// True for code 35 only. RecordNotAvailable (33) is a separate code and gives false.
constexpr bool is_not_found(Err e) { return e == Err::RecordNotFound; }       // GET: no such record

inline constexpr int kLastOsErrorCode = 18;  // codes 1-18 are the operating system's
// Sets both the size of the table and the upper bound in error_text. Adding a code 74 means
// raising this and adding its line to the table together.
inline constexpr int kLastErrorCode = 73;

// A text's position is its code, so lines can't be removed or reordered, and a code without a text
// keeps an empty string to hold its place. The number at the end of each line is only a comment
// that the compiler doesn't check. Too many entries fail to compile, but too few would silently
// leave empty texts at the end.
inline constexpr std::array<std::string_view, kLastErrorCode + 1> kErrorText = {
    "",                                              // 0
    "INVALID FUNCTION NUMBER",                       // 1
    "FILE NOT FOUND",                                // 2
    "PATH NOT FOUND",                                // 3
    "TOO MANY OPEN FILES",                           // 4
    "ACCESS DENIED",                                 // 5
    "INVALID HANDLE",                                // 6
    "MEMORY CORRUPTED",                              // 7
    "INSUFFICIENT MEMORY",                           // 8
    "INVALID MEMORY BLOCK ADDRESS",                  // 9
    "INVALID ENVIRONMENT",                           // 10
    "INVALID FORMAT",                                // 11
    "INVALID ACCESS CODE",                           // 12
    "INVALID DATA",                                  // 13
    "UNKNOWN DOS ERROR",                             // 14
    "INVALID DRIVE",                                 // 15
    "CAN'T DELETE CURRENT DIRECTORY",                // 16
    "NOT SAME DEVICE",                               // 17
    "NO MORE FILES",                                 // 18
    "MODULE NOT FOUND",                              // 19
    "PROCEDURE OR FUNCTION NOT FOUND",               // 20
    "SUBSCRIPT OUT OF RANGE",                        // 21
    "INCORRECT NUMBER OF PARAMETERS",                // 22
    "DEFINED AS FUNCTION IN BINARY MODULE",          // 23
    "DEFINED AS PROCEDURE IN BINARY MODULE",         // 24
    "EXTERNAL PARAMETER NOT PASSED",                 // 25
    "FLOATING POINT EXCEPTION ERROR",                // 26
    "DATA FILE DOES NOT MATCH PROGRAM",              // 27
    "",                                              // 28
    "RETURN LOCATION WOULD BE OVERLAID",             // 29
    "ENTRY NOT FOUND",                               // 30
    "ENTRY NOT AVAILABLE",                           // 31
    "FILE IS ALREADY LOCKED",                        // 32
    "RECORD NOT AVAILABLE",                          // 33
    "END OF FILE",                                   // 34
    "RECORD NOT FOUND",                              // 35
    "INVALID DATA FILE",                             // 36
    "FILE NOT OPEN",                                 // 37
    "INVALID KEY FILE",                              // 38
    "TOO MANY KEYS",                                 // 39
    "CREATES DUPLICATE KEY",                         // 40
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",  // 41
    "INVALID KEY DECLARATION",                       // 42
    "RECORD IS ALREADY HELD",                        // 43
    "INVALID VORTANE PROGRAM",                       // 44
    "INVALID FILENAME",                              // 45
    "KEY FILE MUST BE REBUILT",                      // 46
    "INVALID RECORD DECLARATION",                    // 47
    ".SYM FILE NOT FOUND",                           // 48
    "UNABLE TO LOG TRANSACTION",                     // 49
    "MISSING RETURN",                                // 50
    "FILE ALREADY OPEN",                             // 51
    " HAS COMPILE ERRORS",                           // 52
    "INVALID VORTANE FILE",                          // 53
    "NO CREATE ATTRIBUTE",                           // 54
    "FILE MUST BE SHARED",                           // 55
    "KEY AND FILE MISMATCH",                         // 56
    "EXTERNAL PARAMETER TYPE MISMATCH",              // 57
    "NO OPEN SCREEN",                                // 58
    "LOGOUT ALREADY ACTIVE",                         // 59
    "INVALID MEMO FILE",                             // 60
    "EXTERNAL PARAMETER EXPECTED",                   // 61
    "ASK/ACCEPT IN IDLE PROCEDURE",                  // 62
    "EXCLUSIVE ACCESS REQUIRED",                     // 63
    "SHARING VIOLATION",                             // 64
    "UNABLE TO ROLLBACK TRANSACTION",                // 65
    "INVALID FILE EXTENSION",                        // 66
    "FILE OPENED READ-ONLY",                         // 67
    "VIRTUAL MEMORY ERROR",                          // 68
    "NORMAL END OF PROGRAM",                         // 69
    "USER ABORTED BY CONTROL BREAK",                 // 70
    "CRITICAL ERROR ABORT",                          // 71
    "RUN TIME HALT",                                 // 72
    "MEMO FILE NOT FOUND",                           // 73
};
// Catches a table that has slipped. If one line before 28 were lost, every later text would move
// down by one and entry 73 would be empty, so the build would stop. The test of 52 also fixes that
// text's leading space, which is part of the entry.
static_assert(kErrorText[28].empty() && kErrorText[52] == " HAS COMPILE ERRORS" &&
              kErrorText[73] == "MEMO FILE NOT FOUND");

// The text of a code: empty for 0, the table's text up to 73, "UNKNOWN ERROR" above (and below 0).
constexpr std::string_view error_text(int code) {
  // Both ends are tested before the cast to size_t, where a negative code would turn into a huge
  // index. So -1 and 74 give "UNKNOWN ERROR", while 0 and 28 give an empty text. The views point
  // at string literals and stay valid for the whole run.
  if (code < 0 || code > kLastErrorCode) return "UNKNOWN ERROR";
  return kErrorText[std::size_t(code)];
}
// Goes through the same bounds test, so an Err cast from a code outside the table is also answered
// with "UNKNOWN ERROR".
constexpr std::string_view error_text(Err e) { return error_text(code(e)); }
// A code and its text as the tools name an error: "2 FILE NOT FOUND".
inline std::string numbered_error(int code) {
  // The number is kept even when the text says nothing: 99 gives "99 UNKNOWN ERROR". Codes with an
  // empty text end in the separating space, so 0 gives "0 " and 28 gives "28 ".
  return std::to_string(code) + " " + std::string(error_text(code));
}
// Ties every enumerator except None to its text, so a mistyped value or a shifted table line stops
// the build. A new enumerator should get its own line here. The similar names are kept apart as
// well: SharingConflict is 32, "FILE IS ALREADY LOCKED", and SharingViolation is 64, "SHARING
// VIOLATION".
static_assert(error_text(Err::FileNotFound) == "FILE NOT FOUND" &&
              error_text(Err::AccessDenied) == "ACCESS DENIED" &&
              error_text(Err::DataFileMismatch) == "DATA FILE DOES NOT MATCH PROGRAM" &&
              error_text(Err::SharingConflict) == "FILE IS ALREADY LOCKED" &&
              error_text(Err::RecordNotAvailable) == "RECORD NOT AVAILABLE" &&
              error_text(Err::RecordNotFound) == "RECORD NOT FOUND" &&
              error_text(Err::InvalidDataFile) == "INVALID DATA FILE" &&
              error_text(Err::FileNotOpen) == "FILE NOT OPEN" &&
              error_text(Err::InvalidKeyFile) == "INVALID KEY FILE" &&
              error_text(Err::CreatesDuplicateKey) == "CREATES DUPLICATE KEY" &&
              error_text(Err::RecordAlreadyHeld) == "RECORD IS ALREADY HELD" &&
              error_text(Err::KeyFileMustBeRebuilt) == "KEY FILE MUST BE REBUILT" &&
              error_text(Err::FileAlreadyOpen) == "FILE ALREADY OPEN" &&
              error_text(Err::NoCreateAttribute) == "NO CREATE ATTRIBUTE" &&
              error_text(Err::KeyAndFileMismatch) == "KEY AND FILE MISMATCH" &&
              error_text(Err::ExclusiveAccessRequired) == "EXCLUSIVE ACCESS REQUIRED" &&
              error_text(Err::SharingViolation) == "SHARING VIOLATION" &&
              error_text(Err::FileOpenedReadOnly) == "FILE OPENED READ-ONLY" &&
              error_text(Err::MemoFileNotFound) == "MEMO FILE NOT FOUND");

}  // namespace data
