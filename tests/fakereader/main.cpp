// quillmark-fake-reader: quillmark-reader as the tests need it to fail. It
// reads the archive exactly as the real reader does and writes the same
// stream, but commits the fault named by QUILLMARK_FAKE_READER_FAULT on the
// way: "<fault>-after:<N>" commits it once N files are written (N = 0
// without ":<N>"). Faults:
//   crash    dies of SIGSEGV
//   stall    never ends, writing nothing more
//   exit     exits with status 3
//   garbage  writes bytes of no frame, then ends
//   lie      the next file's length claims more bytes than follow
//   slow     sleeps N x 100 ms before each file
//   endless  writes without end
//   child    starts a child that sleeps with the output open, then stalls
#include "reader/archivereading.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

struct Fault
{
    std::string What;
    std::size_t After = 0;
};

Fault FaultAsked()
{
    const char *variable = std::getenv("QUILLMARK_FAKE_READER_FAULT");
    const std::string asked = variable ? variable : "";
    Fault fault;
    const std::size_t colon = asked.find(':');
    fault.What = asked.substr(0, colon);
    const std::string after = "-after";
    if (fault.What.size() > after.size() && fault.What.ends_with(after))
        fault.What.resize(fault.What.size() - after.size());
    if (colon != std::string::npos)
        fault.After = std::size_t(std::strtoull(asked.c_str() + colon + 1, nullptr, 10));
    return fault;
}

void Write(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void Stall()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Commits the fault when its time has come; true when the stream ends there.
bool Commit(const Fault &fault, std::size_t written, const EntryRead &next)
{
    if (fault.What == "slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(100) * fault.After);
        return false;
    }
    if (fault.What.empty() || written != fault.After)
        return false;
    if (fault.What == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        std::abort();
    }
    if (fault.What == "stall")
        Stall();
    if (fault.What == "exit")
        std::exit(3);
    if (fault.What == "garbage") {
        for (int i = 0; i < 64; ++i)
            Write(std::string("\x07garbage", 8));
        return true;
    }
    if (fault.What == "lie") {
        EntryRead lying = next;
        if (lying.State != EntryRead::Status::Delivered) {
            lying.State = EntryRead::Status::Delivered;
            lying.Bytes = "short";
        }
        std::string frame = FileFrame(lying);
        frame[1] = char(frame[1] + 100); // the length's low byte
        Write(frame);
        return true;
    }
    if (fault.What == "endless") {
        const std::string block(1 << 16, 'x');
        for (;;)
            Write(block);
    }
#ifndef _WIN32
    if (fault.What == "child") {
        if (::fork() == 0)
            Stall(); // the child keeps the output pipe open
        Stall();
    }
#endif
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const Fault fault = FaultAsked();
    const bool written = WriteReaderStream(argv[1], SplitRequest(ReadAll(stdin)), stdout,
                                           [&fault](std::size_t count, const EntryRead &next) {
                                               return Commit(fault, count, next);
                                           });
    return written ? 0 : 1;
}
