#pragma once

#include <string_view>

namespace ovelune::core {

inline constexpr std::string_view k_product_name = "MAVEKO Ovelune Pro";
// The version comes from the build's project version, so the package and the program agree.
inline constexpr std::string_view k_product_version = OVELUNE_VERSION;
inline constexpr int k_version_major = OVELUNE_VERSION_MAJOR;
inline constexpr int k_version_minor = OVELUNE_VERSION_MINOR;
inline constexpr int k_version_patch = OVELUNE_VERSION_PATCH;
inline constexpr std::string_view k_application_id = "com.maveko.ovelune";
inline constexpr std::string_view k_company_name = "maveko";
inline constexpr std::string_view k_package_description = "MAVEKO Ovelune Pro — Application hors ligne Windows";
inline constexpr std::string_view k_startup_failure = "Erreur au démarrage de l'application MAVEKO";

/// Window of the application: one only.
inline constexpr std::string_view k_window_label = "main";
inline constexpr int k_window_width = 1200;
inline constexpr int k_window_height = 800;
inline constexpr int k_window_min_width = 360;
inline constexpr int k_window_min_height = 560;

/// The custom scheme that serves the asset table to the window, and its single origin.
inline constexpr std::string_view k_scheme = "ovelune";
inline constexpr std::string_view k_origin = "ovelune://app";
inline constexpr std::string_view k_start_url = "ovelune://app/index.html";

}  // namespace ovelune::core
