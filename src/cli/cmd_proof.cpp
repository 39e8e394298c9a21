// quillmark-cli proof: the proofer's work without the window, for scripts:
// log in, list and fetch jobs, list local work, return it, re-export.
#include <unistd.h>

#include <iostream>
#include <map>

#include "cli/cli_command.h"
#include "net/service_settings.h"
#include "proofing/job_fetcher.h"
#include "proofing/proofer_login.h"
#include "proofing/proofing_settings.h"
#include "proofing/work_return.h"
#include "support/registry.h"
#include "app/transcript_formats.h"

namespace qm::cli {

namespace {

using namespace qm::proofing;
namespace fs = std::filesystem;

const char* kUsage =
    "proof service HOST[:PORT] [--ca FILE] | proof login [--customer] [--remember] [--user NAME] | proof jobs | "
    "proof get-work [--budget SECONDS] [--min-score N --max-score N] [--depo N --segment N] | proof local "
    "[--proofed] | proof return BASE --result 1-4 [--comment TEXT] | proof reexport TRANSCRIPT [--yes]";

// Messages to standard error; questions get the answer given on the command line.
class ConsolePrompt : public UserPrompt {
public:
    // The answer is fixed at construction from --yes, and every question gets that same answer.
    explicit ConsolePrompt(bool yes) : yes_(yes) {}
    bool askYesNo(const std::string&, const std::string& text) override
    {
        // Questions and answers go to standard error so that standard output carries only results.
        std::cerr << text << (yes_ ? " [yes]\n" : " [no: pass --yes to agree]\n");
        return yes_;
    }
    Answer askYesNoCancel(const std::string& title, const std::string& text) override
    {
        // A refusal maps to Cancel and never to No, so callers treat it as abandoning the step
        // rather than choosing the other branch.
        return askYesNo(title, text) ? Answer::Yes : Answer::Cancel;
    }
    void showMessage(const std::string&, const std::string& text) override { std::cerr << text << "\n"; }
    // With nobody to ask, file-location and text questions always come back empty.
    std::optional<fs::path> locateFile(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> askText(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }

private:
    bool yes_;
};

// Passwords come from standard input, one per line, never from the command line.
std::optional<std::string> readSecretLine(const char* label)
{
    // The label is shown only when standard input is a terminal, so a password piped in from a
    // script adds no prompt text to the output.
    if (::isatty(STDIN_FILENO))
        std::cerr << label << ": " << std::flush;
    std::string line;
    // End of input gives nullopt, which the dialog methods pass on as a cancelled dialog.
    if (!std::getline(std::cin, line))
        return std::nullopt;
    // A trailing carriage return from a CRLF line is dropped so it is not sent as part of the
    // password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

class ConsoleLoginDialogs : public LoginDialogs {
public:
    ConsoleLoginDialogs(std::string user, bool remember) : user_(std::move(user)), remember_(remember) {}
    std::optional<LoginEntry> askLogin(const LoginEntry& prefill) override
    {
        // A --user name wins over the prefilled one; with neither there is nobody to log in and
        // the login is abandoned.
        std::string user = !user_.empty() ? user_ : prefill.user;
        if (user.empty())
            return std::nullopt;  // nobody to log in: pass --user
        auto password = readSecretLine(("Password for " + user).c_str());
        if (!password)
            return std::nullopt;
        return LoginEntry{user, *password, remember_};
    }
    std::optional<PasswordChangeEntry> askPasswordChange(const PasswordChangeEntry& prefill) override
    {
        std::cerr << "The service asks for a new password.\n";
        auto fresh = readSecretLine("New password");
        // The repeat is read only if the first line was read, so running out of input at either
        // line cancels the change.
        auto repeat = fresh ? readSecretLine("Repeat") : std::nullopt;
        if (!repeat)
            return std::nullopt;
        // User and old password carry over from the prefill; only the new password and its repeat
        // come from input.
        return PasswordChangeEntry{prefill.user, prefill.oldPassword, *fresh, *repeat};
    }

private:
    std::string user_;
    bool remember_;
};

// Positional arguments keep their order; option values are keyed by name without the leading
// dashes.
struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    bool has(const std::string& name) const { return values.contains(name); }
    std::string get(const std::string& name, const std::string& fallback = {}) const
    {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
};

// Arguments from index `from` on are split: the four listed flags take no value and store "1", any
// other --name takes the next argument as its value whatever it is, and such an option with
// nothing after it fails the whole parse. For example, "--budget 60 --yes" gives budget=60 and
// yes=1. A repeated option keeps its last value.
std::optional<Options> parse(const std::vector<std::string>& args, std::size_t from)
{
    static const std::vector<std::string> flags{"--customer", "--remember", "--proofed", "--yes"};
    Options o;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.starts_with("--")) {
            o.positional.push_back(a);
        } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
            o.values[a.substr(2)] = "1";
        } else if (i + 1 < args.size()) {
            o.values[a.substr(2)] = args[++i];
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// Everything a command that talks to the service needs, logged in.
struct Session {
    ConsolePrompt prompt;
    ProofingClient client;
    ConsoleLoginDialogs dialogs;
    // Member order matters: login is built from references to client, dialogs and prompt, which
    // are declared above it and so are constructed first.
    ProoferLogin login{client, dialogs, prompt};

    // The prompt's fixed answer and the dialogs' user and remember choice all come from the parsed
    // options.
    Session(const Options& o) : prompt(o.has("yes")), dialogs(o.get("user"), o.has("remember")) {}
};

int needService()
{
    return cliError(ExitBadInput,
                    "no proofing service is set: run 'quillmark-cli proof service HOST[:PORT] [--ca FILE]' once");
}

// A missing option gives the fallback, and so does text that std::stoll rejects or cannot fit;
// stoll still reads a leading number, so "60s" gives 60.
long long integerOption(const Options& o, const std::string& name, long long fallback)
{
    try {
        return o.has(name) ? std::stoll(o.get(name)) : fallback;
    } catch (...) {
        return fallback;
    }
}

int proofService(const Options& o)
{
    if (o.positional.size() != 1)
        return cliError(ExitBadInput, "usage: proof service HOST[:PORT] [--ca FILE]");
    net::setServiceHost(o.positional[0]);
    if (o.has("ca")) {
        // The CA path is made absolute before it is checked and stored, so a relative --ca names
        // the same file whatever the working directory of later runs.
        fs::path ca = fs::absolute(o.get("ca"));
        if (!fs::is_regular_file(ca))
            return cliError(ExitBadInput, "no such CA file: " + ca.string());
        WriteRegistryValue(net::serviceCAFileSetting(), ca.string());
    }
    // The base URL is printed back from the stored settings as confirmation.
    std::cout << "Proofing service: " << net::ServiceBaseUrl() << "\n";
    return ExitOk;
}

int proofLogin(const Options& o)
{
    Session s(o);
    // --customer selects a customer account; without it the login is for a proofer.
    AccountType type = o.has("customer") ? AccountType::Customer : AccountType::Proofer;
    if (!s.login.logInInteractively(type))
        return ExitFailure;
    std::cout << "Logged in as " << s.client.credentials().user << "\n";
    return ExitOk;
}

int proofJobs(const Options& o)
{
    Session s(o);
    if (!s.login.logInInteractively(AccountType::Proofer))
        return ExitFailure;
    auto rows = s.client.proofList();
    // The list call returns either rows or an error whose message is reported as the failure.
    if (!rows)
        return cliError(ExitFailure, rows.error().message);
    std::cout << "DepoID\tSegNum\tDuration\tScore\n";
    for (const auto& r : *rows)
        std::cout << r.depoId << "\t" << r.segNum << "\t" << r.duration << "\t" << r.score
                  << (r.highlighted ? "\t(yours)" : "") << "\n";
    return ExitOk;
}

class ConsoleProgress : public ProgressSink {
public:
    // Captions go to standard error; numeric progress is ignored.
    void setCaption(const std::string& caption) override { std::cerr << caption << "\n"; }
    void setProgress(long long, long long) override {}
};

int proofGetWork(const Options& o)
{
    Session s(o);
    if (!s.login.logInInteractively(AccountType::Proofer))
        return ExitFailure;
    FetchRequest request;
    // These defaults apply when a flag is absent and also when its value does not parse, through
    // integerOption.
    request.budget = integerOption(o, "budget", 999);
    request.minScore = int(integerOption(o, "min-score", -1));
    request.maxScore = int(integerOption(o, "max-score", 101));
    // Depo and segment stay empty strings when not given.
    request.chosenDepo = o.get("depo");
    request.chosenSegment = o.get("segment");
    JobFetcher fetcher(s.client, WorkDirectory(downloadDirectory()), s.prompt);
    ConsoleProgress progress;
    FetchOutcome outcome = fetcher.getNextJobs(request, progress);
    // Each fetched job's XML path goes to standard output, one per line, while the count goes to
    // standard error, so a script can read the paths alone.
    for (const auto& job : outcome.jobs)
        std::cout << (downloadDirectory() / (jobBaseName(job) + ".xml")).string() << "\n";
    std::cerr << outcome.jobsFetched << " job(s) downloaded into " << downloadDirectory().string() << "\n";
    // Any recorded error makes the command fail even though some jobs may already be downloaded
    // and listed.
    return outcome.errors.empty() ? ExitOk : ExitFailure;
}

int proofLocal(const Options& o)
{
    WorkDirectory work(downloadDirectory());
    // --proofed, or the stored onlyShowProofedInReturn setting, limits the list to proofed work.
    auto rows = work.listWork(o.has("proofed") || onlyShowProofedInReturn(), 1000);
    // No local work is reported on standard error but is not a failure.
    if (rows.empty()) {
        std::cerr << kNoWorkMessage << "\n";
        return ExitOk;
    }
    std::cout << "Job\tSegment\tLength\tScore\tProofed\n";
    for (const auto& r : rows)
        std::cout << r.baseName << "\t" << r.segment << "\t" << r.length << "\t" << r.score << "\t"
                  << (r.proofed ? "yes" : "no") << "\n";
    return ExitOk;
}

int proofReturn(const Options& o)
{
    // Every local check runs before the Session is built and the login happens, so bad arguments
    // never ask for a password.
    if (o.positional.size() != 1 || !o.has("result"))
        return cliError(ExitBadInput, "usage: proof return BASE --result 1-4 [--comment TEXT]");
    WorkDirectory work(downloadDirectory());
    std::string base = o.positional[0];
    std::optional<WorkRow> row;
    // Only proofed work is searched; if several rows share the base name, the last one is kept.
    for (const auto& r : work.listWork(true, 100000))
        if (r.baseName == base)
            row = r;
    if (!row)
        return cliError(ExitBadInput, "no proofed job " + base + " in " + work.path().string());
    // entryForBaseName builds the entry from the job name; segment, length and score are then
    // taken from the local row.
    auto entry = entryForBaseName(base);
    if (!entry)
        return cliError(ExitBadInput, "not a job name: " + base);
    entry->segment = row->segment;
    entry->length = row->length;
    entry->score = row->score;
    entry->resultCode = o.get("result");
    entry->comment = o.get("comment");
    // resultWord is empty for any code outside the accepted set, which the message lists as 1 to
    // 4.
    if (resultWord(entry->resultCode).empty())
        return cliError(ExitBadInput, "--result is 1 (Complete), 2 (Partial), 3 (Problems) or 4 (NoAction)");
    Session s(o);
    if (!s.login.logInInteractively(AccountType::Proofer))
        return ExitFailure;
    // Exactly one entry is sent, so success means exactly one returned.
    ReturnOutcome outcome = returnWork(s.client, work, {formatReturnEntry(*entry)}, s.prompt);
    if (outcome.returned == 1)
        std::cout << base << " returned; its files are in " << (work.path() / "ReturnedFiles").string() << "\n";
    return outcome.returned == 1 ? ExitOk : ExitFailure;
}

int proofReexport(const Options& o)
{
    if (o.positional.size() != 1)
        return cliError(ExitBadInput, "usage: proof reexport TRANSCRIPT [--yes]");
    Transcript t;
    fs::path path = o.positional[0];
    // The transcript loads before any login, so an unreadable file fails without asking for a
    // password.
    auto loaded = loadTranscriptFile(t, path);
    if (!loaded)
        return cliError(ExitBadInput, loaded.error().describe());
    Session s(o);
    return ReturnForReexport(t, path, s.login, s.client, s.prompt) ? ExitOk : ExitFailure;
}

int runProof(const std::vector<std::string>& args)
{
    if (args.empty())
        return cliError(ExitBadInput, std::string("usage: ") + kUsage);
    // Parsing starts at index 1 because args[0] is the subcommand.
    auto o = parse(args, 1);
    if (!o)
        return cliError(ExitBadInput, "every option after 'proof " + args[0] + "' needs its value");
    const std::string& sub = args[0];
    // service and local are handled before the host check: service is how the host gets set, and
    // local only reads the download directory.
    if (sub == "service")
        return proofService(*o);
    if (sub == "local")
        return proofLocal(*o);
    // Only the known subcommands that talk to the service need a host; an unknown name falls
    // through to the error at the end.
    if (net::serviceHost().empty() && (sub == "login" || sub == "jobs" || sub == "get-work" || sub == "return" ||
                                       sub == "reexport"))
        return needService();
    if (sub == "login")
        return proofLogin(*o);
    if (sub == "jobs")
        return proofJobs(*o);
    if (sub == "get-work")
        return proofGetWork(*o);
    if (sub == "return")
        return proofReturn(*o);
    if (sub == "reexport")
        return proofReexport(*o);
    return cliError(ExitBadInput, "unknown proof command '" + sub + "'");
}

CliRegistration registration({"proof", kUsage,
                              "log in to the proofing service, get work, list, return and re-export it", runProof});

}  // namespace

}  // namespace qm::cli
