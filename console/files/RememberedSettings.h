#pragma once

// Where the console remembers the user's choices between runs (the last port, the history
// database, the remote hub, the firmware folder, the self-test's settings profile, the
// window's layout): one QSettings store, opened as
// QSettings settings(kSettingsOrganisation, kSettingsApplication).

namespace nuv::console {

inline constexpr const char* kSettingsOrganisation = "NUV";
inline constexpr const char* kSettingsApplication = "nuv-hub-interface";

}  // namespace nuv::console
