// quorview-capture given what a hostile or a careless user gives it: nothing
// runs and no file is touched unless the whole command is accepted, no file
// is left half written, and no failure is reported as success.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "capture_support.h"

namespace {

// An address space that bounded reading never comes near, for the cases of
// endless input: an unbounded read dies against it at once. The sanitizers
// reserve far more address space than this for themselves.
#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_CAP ""
#else
#define MEMORY_CAP "ulimit -v 1000000; "
#endif

struct Case {
  const char* what;
  const char* setUp;    // shell commands run first in a fresh directory
  const char* command;  // run there with $Q for quorview-capture; its standard error goes to "errors"
  int status;
  const char* error;    // part of what it must say on standard error
  const char* check;    // a shell condition that must hold afterwards
};

const Case CASES[] = {
    {"a refused command leaves an existing trace alone", "echo kept > run.jsonl; touch afile",
     "$Q --trace run.jsonl --png afile", 2, "cannot make the directory afile: it is not a directory",
     "[ \"$(cat run.jsonl)\" = kept ]"},
    {"an output that cannot be written is found before anything runs", "echo kept > run.jsonl",
     "$Q --trace run.jsonl --record /nonexistent/x.webp", 2,
     "cannot write /nonexistent/x.webp: No such file or directory", "[ \"$(cat run.jsonl)\" = kept ] && [ ! -s out ]"},
    {"a recording with no frames leaves the old one", "echo kept > old.webp",
     "$Q --record old.webp --from 500 --frames 10", 0, "nothing was recorded", "[ \"$(cat old.webp)\" = kept ]"},
    {"two outputs of one name", "", "$Q --trace same --record same", 2,
     "--trace same and --record same are the same file", "[ ! -e same ]"},
    {"an output over the key script", "echo 'wait 5' > mine.keys", "$Q --keys mine.keys --trace mine.keys", 2,
     "--trace mine.keys and --keys mine.keys are the same file", "[ \"$(cat mine.keys)\" = 'wait 5' ]"},
    {"an output over the key script by a link", "echo 'wait 5' > mine.keys; ln -s mine.keys link",
     "$Q --keys mine.keys --record link", 2, "are the same file", "[ \"$(cat mine.keys)\" = 'wait 5' ]"},
    {"an output over the key script by another path", "echo 'wait 5' > mine.keys; mkdir sub",
     "$Q --keys mine.keys --trace sub/../mine.keys", 2, "are the same file",
     "[ \"$(cat mine.keys)\" = 'wait 5' ]"},
    {"two outputs by a hard link", "echo kept > a; ln a b", "$Q --trace a --record b", 2, "are the same file",
     "[ \"$(cat a)\" = kept ]"},
    {"an output where a picture goes", "", "$Q --trace shots/frame-000003.png --png shots --at 3", 2,
     "is where --png shots puts a picture", "[ ! -e shots ]"},
    {"a trace into a directory", "mkdir folder", "$Q --trace folder", 2, "cannot write folder: Is a directory",
     "[ -d folder ]"},
    {"a trace that fills the disk part way", "echo kept > run.jsonl",
     "trap '' XFSZ; ulimit -f 16; $Q --trace run.jsonl --frames 2000", 2, "cannot write run.jsonl: File too large",
     "[ \"$(cat run.jsonl)\" = kept ] && [ -z \"$(ls -A | grep part)\" ]"},
    {"a picture that fills the disk", "mkdir shots; echo kept > shots/frame-000060.png",
     "trap '' XFSZ; ulimit -f 2; $Q --png shots --at 60", 2,
     "cannot write shots/frame-000060.png: File too large",
     "[ \"$(cat shots/frame-000060.png)\" = kept ] && [ -z \"$(ls -A shots | grep part)\" ]"},
    {"a recording into a pipe is the same as into a file", "$Q --frames 80 --record plain.webp > /dev/null",
     "$Q --frames 80 --record >(cat > piped.webp); wait $!", 0, "", "cmp plain.webp piped.webp"},
    {"a recording onto a full device", "", "$Q --frames 80 --record /dev/full", 2,
     "cannot write /dev/full: No space left on device", "[ -c /dev/full ]"},
    {"a recording of a format it does not know", "echo kept > run.gif", "$Q --frames 80 --record run.gif", 2,
     "--record run.gif: the format follows the file's extension: .webp (an animated WebP) or .mp4 (H.264 video)",
     "[ \"$(cat run.gif)\" = kept ]"},
    {"a video onto a full device", "ln -s /dev/full full.mp4", "$Q --frames 80 --record full.mp4", 2,
     "cannot write full.mp4: No space left on device", "[ -c /dev/full ]"},
    {"a video into a pipe is the same as into a file", "$Q --frames 80 --record plain.mp4 > /dev/null; mkfifo piped.mp4",
     "cat piped.mp4 > copy & $Q --frames 80 --record piped.mp4; wait $!", 0, "", "cmp plain.mp4 copy"},
    {"standard output on a full device", "", "$Q --frames 300 > /dev/full", 2,
     "cannot write the standard output: No space left on device", "true"},
    // A pipe whose reading end is closed before the command starts.
    {"standard output into a closed pipe", "mkfifo pipe", "exec 5<>pipe 6>pipe 5<&-; $Q --frames 300 >&6", 2,
     "cannot write the standard output: Broken pipe", "true"},
    {"a trace on standard output into a pipe closed part way", "",
     "printf 'wait 3000\\n' | $Q --keys - --trace - | head -c 1 > /dev/null; exit ${PIPESTATUS[1]}", 2,
     "cannot write -: Broken pipe",
     "true"},
    {"the help on a full device", "", "$Q --help > /dev/full", 2,
     "cannot write the standard output: No space left on device", "true"},
    {"an output over the file standard output goes to", "echo kept > log.txt",
     "$Q --frames 3 --trace log.txt >> log.txt", 2,
     "--trace log.txt is the file standard output goes to, and would take the place of what is written there "
     "(name it - to write both there, in order)",
     "[ \"$(cat log.txt)\" = kept ]"},
    {"an output over the file standard error goes to", "", "$Q --frames 80 --record r.webp 2> r.webp", 2, "",
     "grep -q '^quorview-capture: --record r.webp is the file standard error goes to' r.webp"},
    {"a picture that is a link to the trace", "echo kept > run.jsonl; mkdir shots; ln -s ../run.jsonl shots/frame-000003.png",
     "$Q --trace run.jsonl --png shots --at 3", 2,
     "--png shots: shots/frame-000003.png and --trace run.jsonl are the same file",
     "[ \"$(cat run.jsonl)\" = kept ] && [ -L shots/frame-000003.png ]"},
    {"a picture that is a link to the key script, written by default", "echo 'wait 5' > s.keys; mkdir shots; "
     "ln -s ../s.keys shots/frame-000900.png", "$Q --keys s.keys --png shots", 2,
     "--png shots: shots/frame-000900.png and --keys s.keys are the same file", "[ \"$(cat s.keys)\" = 'wait 5' ]"},
    {"a key script from a closed standard input", "", "$Q --keys - <&-", 2,
     "cannot read the key script from standard input: Bad file descriptor", "true"},
    {"a key script from a directory on standard input", "", "$Q --keys - < .", 2,
     "cannot read the key script from standard input: Is a directory", "true"},
    {"a key script with control bytes", "printf 'wait 3\\ntap \\033]0;title\\007\\000zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\\n' > bad.keys",
     "$Q --keys bad.keys", 2,
     "bad.keys:2: unknown key \"\\x1B]0;title\\x07\\x00zzzzzzzzzzzzzzzzzzzzzzzzzzzzz\"...",
     "! grep -q \"$(printf '\\033')\" errors"},
    {"a control byte in an option", "", "$Q --frames \"$(printf '9\\033[2J')\"", 2,
     "--frames: \"9\\x1B[2J\" is not a frame number", "! grep -q \"$(printf '\\033')\" errors"},
    {"a key script from an endless device", "", MEMORY_CAP "$Q --keys /dev/zero --trace t.jsonl", 2,
     "the key script /dev/zero goes on past 16 MiB, more than any key script holds", "[ ! -e t.jsonl ]"},
    {"a key script from an endless pipe", "", MEMORY_CAP "yes 'wait 0' | $Q --keys -", 2,
     "the key script from standard input goes on past 16 MiB, more than any key script holds", "[ ! -s out ]"},
    {"a key script that runs past the frame limit", "", "printf 'wait 100001\\n' | $Q --keys -", 0,
     "--keys: the key script runs to frame 100001, past the limit of 100000 frames; the run stopped after frame "
     "99999 (--frames N runs longer)",
     "true"},
    {"a key script cut short by --frames as asked", "", "printf 'wait 500\\n' | $Q --keys - --frames 20", 0, "",
     "true"},
    {"a key script that begins with a byte-order mark", "printf '\\357\\273\\277wait 3\\ntap Esc\\n' > bom.keys",
     "$Q --keys bom.keys --frames 50 --trace t.jsonl", 0, "", "tail -n 1 t.jsonl | grep -q '\"end\"'"},
};

class HostileCapture : public capture_test::ScratchTest {};

TEST_F(HostileCapture, EveryCaseEndsAsItMust) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    std::filesystem::path dir = path(std::to_string(&c - CASES));
    std::filesystem::create_directories(dir);
    std::string script = std::string("cd '") + dir.string() + "' && Q='" QUORVIEW_CAPTURE "' && " + c.setUp +
                         (*c.setUp ? " && " : "") + "( " + c.command + " ) > out 2> errors; echo $? > status; " +
                         c.check;
    std::string line = "bash -c " + [&] {
      std::string q = "'";
      for (char ch : script) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      return q + "'";
    }();
    int checked = std::system(line.c_str());
    std::string status = capture_test::readFile(dir / "status");
    std::string errors = capture_test::readFile(dir / "errors");
    EXPECT_EQ(std::atoi(status.c_str()), c.status) << errors;
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    if (!*c.error) {
      EXPECT_EQ(errors, "");
    }
    EXPECT_TRUE(WIFEXITED(checked) && WEXITSTATUS(checked) == 0) << "after: " << c.check;
  }
}

}  // namespace
