/*
 * Installs the "sync", "ml" and "set" rows into a FileContext's handler table, each a lambda that
 * reads the file and then updates the context or calls a package hook. The hooks are moved into
 * one shared_ptr, so each lambda holds a copy of the pointer. `set` is captured by reference and
 * must outlive the table. A "set" file reopens its transcript and media through OpenFileByPath on
 * the same context.
 */
#include "app/package_file_handlers.h"

#include "package/marker_list_reader.h"

namespace fs = std::filesystem;

namespace qm {

void installPackageFileHandlers(FileContext& context, WorkingSet& set, PackageFileHooks hooks)
{
    auto shared = std::make_shared<PackageFileHooks>(std::move(hooks));

    context.handlers.set("sync", [&set, shared](FileContext& c, const fs::path& path) -> Status {
        SyncReadOptions options;
        options.prompt = c.prompt;
        options.displayTranscript = shared->displayTranscript;
        options.openMedia = shared->openMedia;
        auto read = readSyncPackage(path, set, options);
        if (!read)
            return std::unexpected(read.error());
        // A package brings no missing-media list or score colouring, so the state left by the last
        // XML transcript is dropped.
        c.missingMedia.clear();
        c.colourWordsByScore = false;
        if (shared->packageLoaded)
            shared->packageLoaded(*read);
        return {};
    });

    context.handlers.set("ml", [](FileContext& c, const fs::path& path) -> Status {
        // Suppressed regions are emptied before the marker list is read, even if the read then
        // fails.
        if (c.clearSuppressedRegions)
            c.clearSuppressedRegions();
        if (auto read = readMarkerList(path, c.transcript); !read)
            return read;
        c.missingMedia.clear();
        c.colourWordsByScore = false;
        // An empty report is passed, so the view rebuilds with no warnings to show.
        if (c.transcriptLoaded)
            c.transcriptLoaded(XmlReadReport{});
        return {};
    });

    context.handlers.set("set", [&set, shared](FileContext& c, const fs::path& path) -> Status {
        SettingsLoadOptions options;
        options.prompt = c.prompt;
        // The transcript and each medium open by path, as if named from outside.
        options.openByPath = [&c](const fs::path& p) { return OpenFileByPath(c, p.string(), true, false, false); };
        auto loaded = LoadSettings(path, set, options);
        if (!loaded)
            return std::unexpected(loaded.error());
        if (shared->settingsLoaded)
            shared->settingsLoaded(*loaded);
        return {};
    });
}

}  // namespace qm
