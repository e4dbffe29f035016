// The confirmation prompt, with standard input from a pipe and from a terminal. Each case
// runs in a child process that has its own standard input.

#include <cstdio>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/vrxcli/deployfixture.h"

namespace
{

using Strings = std::vector<std::string>;

const char kKey[] = "KDY0001I";
const char kFile[] = "deploy_msg.xml";

// Makes `fd` the process's standard input, with nothing left in stdin's buffer.
void becomeStdin(int fd)
{
    ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
    ::close(fd);
    std::clearerr(stdin);
    __fpurge(stdin);
}

// Standard input from a pipe holding `bytes`, then the end of input.
void feedPipe(const std::string &bytes)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    becomeStdin(fds[0]);
}

// Standard input from a terminal on which `lines` were typed, then end of input (^D).
// The terminal hands out one line per read, as it does for a user.
void feedTerminal(const std::string &lines)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios mode;
    ASSERT_EQ(::tcgetattr(slave, &mode), 0);
    mode.c_lflag |= ICANON;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &mode), 0);
    const std::string typed = lines + static_cast<char>(mode.c_cc[VEOF]);
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    becomeStdin(slave); // the master stays open until the child ends
}

// What is still unread on standard input.
std::string restOfStdin()
{
    std::string rest;
    for (int c = std::getchar(); c != EOF; c = std::getchar())
        rest += static_cast<char>(c);
    return rest;
}

struct PromptCase {
    const char *name;
    std::string input;
    bool answer;
    Strings shown;    // the one-character parameters of the repeated message, in order
    std::string rest; // left unread on standard input
};

void expectPrompt(const PromptCase &c, void (*feed)(const std::string &))
{
    const bool passed = fakehost::runIsolated([&] {
        fakehost::reset();
        feed(c.input);
        EXPECT_EQ(confirmCommandExection(kKey, kFile), c.answer) << c.name;
        Strings shown;
        for (const fakehost::Message &m : fakehost::state().messages) {
            EXPECT_EQ(m.kind, fakehost::Message::kDisplayMsg);
            EXPECT_EQ(m.key, kKey);
            EXPECT_EQ(m.file, kFile);
            EXPECT_EQ(m.count, 1);
            EXPECT_EQ(m.flag, 0);
            if (!m.params.empty())
                shown.push_back(m.params[0]);
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(restOfStdin(), c.rest) << c.name;
    });
    EXPECT_TRUE(passed) << c.name;
}

TEST(PromptTest, AnswersFromAPipe)
{
    const PromptCase cases[] = {
        {"y", "y\n", true, {}, "\n"},
        {"Y", "Y\n", true, {}, "\n"},
        {"n", "n\n", false, {}, "\n"},
        {"N", "N\n", false, {}, "\n"},
        {"yes keeps the rest", "yes\nnext\n", true, {}, "es\nnext\n"},
        // A pipe delivers all it holds at once: the first flush drops all of it.
        {"maybe", "maybe\n", false, {"m"}, ""},
        {"empty line", "\n", false, {"\n"}, ""},
        {"end of input at once", "", false, {}, ""},
    };
    for (const PromptCase &c : cases)
        expectPrompt(c, feedPipe);
}

TEST(PromptTest, AnswersFromATerminal)
{
    const PromptCase cases[] = {
        {"x, q, then N", "x\nq\nN\n", false, {"x", "q"}, "\n"},
        {"maybe, then y", "maybe\ny\n", true, {"m"}, "\n"},
        {"empty line, then Yes", "\nYes\n", true, {"\n"}, "es\n"},
        {"no answer before the end", "x\n\n", false, {"x", "\n"}, ""},
    };
    for (const PromptCase &c : cases)
        expectPrompt(c, feedTerminal);
}

} // namespace
