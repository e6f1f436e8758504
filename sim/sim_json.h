#pragma once
// Builds a SimWorld from a drive file (JSON). Keys, all optional unless noted; a key that is not listed
// here is refused by its name ("drives[0].revison: unknown key").
// People write these files by hand: a value out of its range, an empty path, a fault that could never
// fire as written, or two drives at one letter or ASPI address refuse the whole file with an error that
// names the key, e.g. "drives[0].faults[1].buffer: ...".
//
// top level
//   "platform"     int     platform id the system facts report (1 = ASPI line, 2 = NT line); default 2
//   "trace"        string  file that every command is appended to (relative to the current directory)
//   "code_page"    int     OEM code page; default 437
//   "language"     string  "english" or "japanese": the resource language; default "english" (the Linux
//                          program: the language of its locale when neither this nor "code_page" is given)
//   "screen_saver" bool    the screen saver is active when the program starts; default false. Every
//                          change of the switch is reported on standard error ("simulation: screen saver
//                          off", "... on")
//   "aspi"         object  the ASPI layer:
//       "loads"      bool             false = loading wnaspi32 fails; default true
//       "status"     hex string       support-info status, e.g. "e3"; default "01" (SS_COMP)
//       "adapters"   array of string  host adapter identifiers (at most 16 characters), adapter 0 first
//   "drives"       array   the drives, each an object:
//       "letter"     string  one letter "C".."Z": reachable by pass-through at this letter
//       "opens"      bool    false = the letter's volume cannot be opened; default true
//       "leaves_at_restart" int  the drive leaves the system when it restarts after the main image and
//                            comes back as a new device: requests on a volume opened before then fail
//                            with error 1167 (the device is not connected) and reach nothing, and the
//                            letter refuses this many opens (0 and up) before it opens again. Without
//                            the key the drive stays
//       "adapter"    int     ASPI host adapter; "target" int 0..7. A drive with neither key is placed on
//       "target"     int     adapter 0 at the lowest free target, so every drive is reachable over ASPI too
//       "vendor"     string  INQUIRY bytes 8-15; default "VORTANE "
//       "product"    string  INQUIRY bytes 16-31; default "BD-ROM  HLX-QV40"
//       "revision"   string  INQUIRY bytes 32-35; default "1.00"
//       "date"       string  INQUIRY bytes 37-44, "YY/MM/DD"; default "09/12/01"
//       "state"      string  one character: byte 32 of the drive information block; default "R"
//       "drive_info" string  the whole 48-byte drive information block as 96 hex digits (before "state")
//       "medium"     bool    a disc is in the drive; default false
//       "busy_polls" int     polls answered "not ready, offline" after the firmware restart; default 3
//       "later"      object  from a given INQUIRY on the drive answers as another drive (or one whose
//                            firmware changed meanwhile):
//           "after_inquiries" int  INQUIRY commands answered as before (required)
//           "product", "revision", "date"  string  the fields it answers with from then on; a key left
//                                  out keeps its field
//       "after_restart" string|object  the firmware the drive reports (INQUIRY revision and date) once it
//                            is back after the restart that ends an update: "new" (the revision and date
//                            of the main image received; the default), "old" (its revision and date from
//                            before: the image was received but not taken), or {"revision": "1.02",
//                            "date": "10/01/15"} (another version; a key left out keeps the drive's own)
//       "received"   string  folder for loader.bin and main.bin (relative to the current directory); when
//                            they cannot be written there, the program ends with a non-zero exit code
//       "faults"     array   each an object:
//           "op"       hex string  opcode, e.g. "3b" (required)
//           "buffer"   hex string  buffer id; READ BUFFER ("3c") and WRITE BUFFER ("3b") only
//           "nth"      int         first matching occurrence affected, from 1; default 1
//           "count"    int         how many consecutive occurrences from nth; default 1
//           "sense"    string      "kk-aa-qq" in hex: fail with this sense
//           "refuse"   string|int  refuse at the transport instead: "io_device" (once), "io_device_twice"
//                                  (the retry too; no "count" then), "other" (general failure), or an
//                                  error code from 1 to 4294967295; not together with "sense"
//           "hold_until" string  hold instead: the matching requests wait until this file exists
//                                  (relative to the current directory), then run normally; while one
//                                  waits, the drive creates the same name with ".held" appended
//         A fault with neither "sense" nor "refuse" fails with 04-44-00 (hardware error).

#include <memory>
#include <string>

#include "sim/sim_world.h"

namespace hlx::sim {

inline constexpr const char* SIM_DRIVES_VARIABLE = "HLX_SIM_DRIVES";

struct LoadedWorld {
  std::unique_ptr<SimWorld> world;  // null when loading failed (or when nothing was asked for)
  std::string error;                // why loading failed; empty on success
};

LoadedWorld LoadWorldFromJsonText(const std::string& text);
LoadedWorld LoadWorldFromFile(const std::string& path);
// Loads the file that HLX_SIM_DRIVES names. When the variable is unset or empty, returns no world and no
// error: the program then uses the real devices.
LoadedWorld LoadWorldFromEnvironment();
bool SimDrivesRequested();

}  // namespace hlx::sim
