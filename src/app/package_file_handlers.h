#pragma once
/// The open-by-path rows of the package subsystem: ".sync" packages, ".set"
/// settings files and ".ml" marker lists. The main window installs them into
/// its FileContext once it owns the clip table, the suppressed regions and the
/// view settings that a package fills.
#include <functional>

#include "app/file_dispatch.h"
#include "package/settings_file.h"
#include "package/sync_package.h"

namespace qm {

struct PackageFileHooks {
    /// Builds the view once a package is read.
    std::function<void()> displayTranscript;
    /// Opens a package's media list in the media engine.
    std::function<void(const MediaList&)> openMedia;
    /// A package was read (media references for the find-media dialog, the
    /// current media path, clips the table refused).
    std::function<void(const SyncReadResult&)> packageLoaded;
    /// A settings file was read: separate windows, playback at time 0.
    std::function<void(const SettingsLoadResult&)> settingsLoaded;
};

/// Sets the "sync", "set" and "ml" handlers of `context` to the package and
/// settings readers and the marker-list loader, working on `set` (whose
/// transcript must be the context's). The hooks and `set` must outlive the context.
void installPackageFileHandlers(FileContext& context, WorkingSet& set, PackageFileHooks hooks = {});

}  // namespace qm
