// Runs the built lobbyhost on the Lua files of scripts/ and checks what it prints and returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/Files.h"

namespace {

// A status of -1 means the program did not exit by itself, for example because a signal ended it.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the program through the shell with both streams sent to files, then reads these back before
// the folder is removed. Each call starts with a data folder that no earlier call has filled.
Outcome Lobbyhost(const std::string& args) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("lobbyhost_lua_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string out = (dir / "out").string(), err = (dir / "err").string();
    // The arguments go in unquoted, so the shell splits them at spaces: " one two" after a script
    // path arrives as two arguments.
    std::string cmd = std::string(LOBBYHOST_EXE) + " lua -q -d " + (dir / "data").string() + " " + args + " >" + out +
                      " 2>" + err;
    Outcome r;
    int raw = std::system(cmd.c_str());
    // std::system returns a raw wait status, so the exit code has to be extracted before it can be
    // compared.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = engine::Files::ReadText(out).value_or("");
    r.err = engine::Files::ReadText(err).value_or("");
    std::filesystem::remove_all(dir);
    return r;
}

std::string Script(const char* name) { return std::string(LUA_SCRIPTS_DIR) + "/" + name; }

} // namespace

TEST(LobbyhostLua, PrintsToStandardOutputWithArgumentsAndModules) {
    Outcome r = Lobbyhost(Script("hello.lua") + " one two");
    EXPECT_EQ(r.status, 0) << r.err;
    // The comparison is exact: two arguments are counted and joined, and any extra line on
    // standard output would fail it.
    EXPECT_EQ(r.out, "hello\t2\tone,two\ntable\ttable\tfunction\n");
}

TEST(LobbyhostLua, LuaErrorExitsNonZeroWithMessageAndTraceback) {
    Outcome r = Lobbyhost(Script("fails.lua"));
    EXPECT_EQ(r.status, 1);
    // The message must carry the script name and line, not just the error text.
    EXPECT_NE(r.err.find("fails.lua:1: script failed here"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stack traceback"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in local 'inner'"), std::string::npos) << r.err;
}

TEST(LobbyhostLua, ScriptDrivesTheFrameLoop) {
    Outcome r = Lobbyhost(Script("frames.lua"));
    // Stops here on failure, as the output checks below would only repeat the same cause.
    ASSERT_EQ(r.status, 0) << r.err;
    // 10 frames of 50 ms: the component updates in every frame (its first-frame step comes
    // first); the 100 ms timer fires every fifth 20 ms fixed step, from the second frame on
    // (23 fixed steps).
    EXPECT_NE(r.out.find("spins\t10\tfired\t4\tframes\t10\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exits\t1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("alive\tfalse\tfalse\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("destroyed SceneNode"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nested\tfalse\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cannot be called while a frame runs"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("paused\nresumed\n"), std::string::npos) << r.out;
}

TEST(LobbyhostLua, QuitStatusAndUnreadableFile) {
    Outcome r = Lobbyhost(Script("quits.lua"));
    // The script's own quit status must reach the caller unchanged. It is 7, which cannot be
    // confused with the 1 of a Lua error or the 2 of an unreadable file.
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "still running\n");
    Outcome missing = Lobbyhost(Script("no-such-file.lua"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}
