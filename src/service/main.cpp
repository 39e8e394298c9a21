// quillmark-service: the reference proofing service and its administration.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

#include "service/proofing_service.h"
#include "service/service_store.h"

using namespace qm::service;
namespace fs = std::filesystem;

namespace {

// Printed on --help, when no arguments are given, and after every usage error.
const char* kUsage =
    "Usage: quillmark-service COMMAND DATA_FOLDER [OPTIONS]\n\n"
    "  init DATA                                  make a new data folder\n"
    "  add-proofer DATA NAME                      add a proofer; the password is read from standard input\n"
    "  add-customer DATA NAME                     add a customer; the password is read from standard input\n"
    "  force-change DATA proofer|customer NAME    require a new password at the next log-in\n"
    "  add-job DATA --order ID --depo N --segment N --length SECONDS --score X --tag N\n"
    "          --transcript FILE --audio FILE     add a proofing job (the files are copied)\n"
    "  publish DATA FILE [NAME]                   publish a program file for updates (NAME: its listed name)\n"
    "  serve DATA --cert FILE --key FILE [--address A] [--port P]\n"
    "                                             answer requests over TLS until stopped\n";

// Exit status 2 marks a command-line mistake and reprints the usage; failure below returns 1 for a
// command that was understood but could not be carried out.
int usageError(const std::string& message)
{
    std::cerr << "quillmark-service: " << message << "\n\n" << kUsage;
    return 2;
}

int failure(const std::string& message)
{
    std::cerr << "quillmark-service: " << message << "\n";
    return 1;
}

// "--name value" pairs after the positional arguments.
bool parseOptions(const std::vector<std::string>& args, std::size_t from, std::map<std::string, std::string>& out)
{
    // Options are read two at a time from `from`: a word without the "--" prefix, or a name with
    // no value after it, rejects the whole list, and a repeated name keeps its last value.
    // Example: {"--port", "8443", "--address"} fails on the lone "--address".
    for (std::size_t i = from; i < args.size(); i += 2) {
        if (!args[i].starts_with("--") || i + 1 >= args.size())
            return false;
        out[args[i].substr(2)] = args[i + 1];
    }
    return true;
}

std::string readPassword()
{
    // The prompt goes to standard error and only when standard input is a terminal, so a password
    // piped in from a script produces no prompt.
    if (::isatty(STDIN_FILENO))
        std::cerr << "Password: " << std::flush;
    std::string password;
    std::getline(std::cin, password);
    // A trailing carriage return from a CRLF line is dropped so it does not become part of the
    // password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

// Written by the signal handler and polled by serve's loop; std::atomic so the flag is shared
// between the two without a data race.
std::atomic<bool> gStop = false;

void onSignal(int) { gStop = true; }

int serve(ServiceStore& store, const std::map<std::string, std::string>& opts)
{
    ServiceOptions o;
    // Here the TLS options are only checked for presence; ProofingService::start checks that the
    // files exist and load.
    if (!opts.contains("cert") || !opts.contains("key"))
        return usageError("serve needs --cert and --key: the service speaks TLS only");
    o.certFile = opts.at("cert");
    o.keyFile = opts.at("key");
    if (opts.contains("address"))
        o.address = opts.at("address");
    // Without --port the service uses 443; start treats port 0 as any free port and returns the
    // one it bound.
    o.port = opts.contains("port") ? std::atoi(opts.at("port").c_str()) : 443;
    o.log = [](const std::string& line) { std::cout << line << std::endl; };
    ProofingService service(store, o);
    // start returns the port actually bound, which is what the banner prints.
    auto port = service.start();
    if (!port)
        return failure(port.error().describe());
    std::cout << "Serving " << store.dataDir().string() << " on https://" << o.address << ":" << *port << "/daravuv"
              << std::endl;
    ::signal(SIGINT, onSignal);
    ::signal(SIGTERM, onSignal);
    // Requests are served on the service's own thread; the main thread only checks every 200 ms
    // whether SIGINT or SIGTERM has arrived, then stops the server, which also joins that thread.
    while (!gStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    service.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // No arguments exits with 2 after the usage; an explicit help request exits with 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    if (args.size() < 2)
        return usageError("missing DATA folder");
    const std::string& command = args[0];
    // Every command opens the store first; the second argument is true only for "init", whose
    // branch then just reports the folder.
    auto store = ServiceStore::open(args[1], command == "init");
    if (!store)
        return failure(store.error().describe());
    if (command == "init") {
        std::cout << "Data folder ready: " << (*store)->dataDir().string() << "\n";
        return 0;
    }
    if (command == "add-proofer" || command == "add-customer") {
        if (args.size() != 3)
            return usageError(command + " needs a NAME");
        std::string password = readPassword();
        // The same six-character minimum that the service's password-change handler enforces.
        if (password.size() < 6)
            return failure("a password has at least 6 characters");
        auto kind = command == "add-proofer" ? AccountKind::Proofer : AccountKind::Customer;
        auto added = (*store)->addAccount(kind, args[2], password);
        return added ? 0 : failure(added.error().describe());
    }
    if (command == "force-change") {
        if (args.size() != 4 || (args[2] != "proofer" && args[2] != "customer"))
            return usageError("force-change needs proofer|customer and a NAME");
        auto kind = args[2] == "proofer" ? AccountKind::Proofer : AccountKind::Customer;
        auto done = (*store)->setMustChange(kind, args[3], true);
        return done ? 0 : failure(done.error().describe());
    }
    if (command == "add-job") {
        std::map<std::string, std::string> o;
        // Each required option is checked in turn, so the message names the first missing one in
        // this order, or "order" when the pairs themselves do not parse.
        for (const char* need : {"order", "depo", "segment", "length", "score", "tag", "transcript", "audio"})
            if (!parseOptions(args, 2, o) || !o.contains(need))
                return usageError(std::string("add-job needs --") + need);
        // stoll, stoi and stod throw on text that does not start with a number and on values out
        // of range; the catch turns all of these into one usage error.
        try {
            JobSpec spec{o["order"], std::stoll(o["depo"]), std::stoll(o["segment"]), std::stoi(o["length"]),
                         std::stod(o["score"]), std::stoll(o["tag"])};
            auto id = (*store)->addJob(spec, o["transcript"], o["audio"]);
            if (!id)
                return failure(id.error().describe());
            std::cout << "Job " << *id << " added\n";
            return 0;
        } catch (const std::exception&) {
            return usageError("add-job: --depo, --segment, --length, --score and --tag are numbers");
        }
    }
    if (command == "publish") {
        if (args.size() != 3 && args.size() != 4)
            return usageError("publish needs a FILE");
        // Without NAME the file is listed under its own file name, e.g. "build/app.exe" is
        // published as "app.exe".
        std::string name = args.size() == 4 ? args[3] : fs::path(args[2]).filename().string();
        auto done = (*store)->publishUpdateFile(name, args[2]);
        return done ? 0 : failure(done.error().describe());
    }
    if (command == "serve") {
        std::map<std::string, std::string> o;
        if (!parseOptions(args, 2, o))
            return usageError("serve options come in pairs");
        // The store stays open for as long as serve runs, since serve returns before main's store
        // goes out of scope.
        return serve(**store, o);
    }
    return usageError("unknown command '" + command + "'");
}
