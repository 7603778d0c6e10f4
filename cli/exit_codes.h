// Exit codes of the planfilter tool.
#pragma once

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFilesFailed = 1;  // several files: at least one was refused or failed
inline constexpr int kExitUsage = 2;             // bad options
inline constexpr int kExitCannotRead = 3;        // the file is missing or unreadable
inline constexpr int kExitNotAPlan = 4;          // not a compound document, or not a plan file
inline constexpr int kExitPasswordProtected = 5; // the plan is password-protected
inline constexpr int kExitBadProperties = 6;     // the summary properties are missing or unreadable
inline constexpr int kExitWrongGeneration = 7;   // the file is of another generation than its id says
inline constexpr int kExitFilterFailure = 8;     // the filter could not be loaded or stopped early
inline constexpr int kExitCannotWrite = 9;       // the output could not be written
inline constexpr int kExitDamaged = 10;          // a damaged or truncated compound document
inline constexpr int kExitWarnings = 11;         // --strict: the file was read with warnings
inline constexpr int kExitPlansDiffer = 1;       // diff: the two plans differ
