// The program-wide error table: one code left by the last store operation, its text from one
// constexpr table shared by the store, the operating system's errors (1-18) and the halt report.
#pragma once

#include <array>
#include <string_view>

namespace data {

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
  ExclusiveAccessRequired = 63,
  SharingViolation = 64,
  FileOpenedReadOnly = 67,
  MemoFileNotFound = 73,
};

inline constexpr int kLastErrorCode = 73;

inline constexpr std::array<std::string_view, kLastErrorCode + 1> kErrorText = {
    "",
    "INVALID FUNCTION NUMBER",
    "FILE NOT FOUND",
    "PATH NOT FOUND",
    "TOO MANY OPEN FILES",
    "ACCESS DENIED",
    "INVALID HANDLE",
    "MEMORY CORRUPTED",
    "INSUFFICIENT MEMORY",
    "INVALID MEMORY BLOCK ADDRESS",
    "INVALID ENVIRONMENT",
    "INVALID FORMAT",
    "INVALID ACCESS CODE",
    "INVALID DATA",
    "UNKNOWN DOS ERROR",
    "INVALID DRIVE",
    "CAN'T DELETE CURRENT DIRECTORY",
    "NOT SAME DEVICE",
    "NO MORE FILES",
    "MODULE NOT FOUND",
    "PROCEDURE OR FUNCTION NOT FOUND",
    "SUBSCRIPT OUT OF RANGE",
    "INCORRECT NUMBER OF PARAMETERS",
    "DEFINED AS FUNCTION IN BINARY MODULE",
    "DEFINED AS PROCEDURE IN BINARY MODULE",
    "EXTERNAL PARAMETER NOT PASSED",
    "FLOATING POINT EXCEPTION ERROR",
    "DATA FILE DOES NOT MATCH PROGRAM",
    "",
    "RETURN LOCATION WOULD BE OVERLAID",
    "ENTRY NOT FOUND",
    "ENTRY NOT AVAILABLE",
    "FILE IS ALREADY LOCKED",
    "RECORD NOT AVAILABLE",
    "END OF FILE",
    "RECORD NOT FOUND",
    "INVALID DATA FILE",
    "FILE NOT OPEN",
    "INVALID KEY FILE",
    "TOO MANY KEYS",
    "CREATES DUPLICATE KEY",
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",
    "INVALID KEY DECLARATION",
    "RECORD IS ALREADY HELD",
    "INVALID VORTANE PROGRAM",
    "INVALID FILENAME",
    "KEY FILE MUST BE REBUILT",
    "INVALID RECORD DECLARATION",
    ".SYM FILE NOT FOUND",
    "UNABLE TO LOG TRANSACTION",
    "MISSING RETURN",
    "FILE ALREADY OPEN",
    " HAS COMPILE ERRORS",
    "INVALID VORTANE FILE",
    "NO CREATE ATTRIBUTE",
    "FILE MUST BE SHARED",
    "KEY AND FILE MISMATCH",
    "EXTERNAL PARAMETER TYPE MISMATCH",
    "NO OPEN SCREEN",
    "LOGOUT ALREADY ACTIVE",
    "INVALID MEMO FILE",
    "EXTERNAL PARAMETER EXPECTED",
    "ASK/ACCEPT IN IDLE PROCEDURE",
    "EXCLUSIVE ACCESS REQUIRED",
    "SHARING VIOLATION",
    "UNABLE TO ROLLBACK TRANSACTION",
    "INVALID FILE EXTENSION",
    "FILE OPENED READ-ONLY",
    "VIRTUAL MEMORY ERROR",
    "NORMAL END OF PROGRAM",
    "USER ABORTED BY CONTROL BREAK",
    "CRITICAL ERROR ABORT",
    "RUN TIME HALT",
    "MEMO FILE NOT FOUND",
};
static_assert(kErrorText[28].empty() && kErrorText[52] == " HAS COMPILE ERRORS" &&
              kErrorText[73] == "MEMO FILE NOT FOUND");

// The text of a code: empty for 0, the table's text up to 73, "UNKNOWN ERROR" above (and below 0).
constexpr std::string_view error_text(int code) {
  if (code < 0 || code > kLastErrorCode) return "UNKNOWN ERROR";
  return kErrorText[std::size_t(code)];
}

}  // namespace data
