#pragma once
// Texts and instants as QML takes them. Every UTF-8 text the screens are handed goes through
// `qs`, which also cuts it at a bound no real text reaches, so that a cloud that sends a
// 50 MB name costs the screens a few kilobytes; names get the tighter bound of `qs_name`.
// The core's records keep their texts whole: only the QML copies are cut.
//
// Light on purpose (QString only): the widgets, the screens' models and the bridge all use it.

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pos_app::app {

// Code points kept, the ellipsis included.
inline constexpr std::size_t text_bound = 4000;  // notes, messages, addresses
inline constexpr std::size_t name_bound = 300;   // names and labels: business, room, table, product

// The first `bound` - 1 code points and "…" when the text has more than `bound`; the text
// otherwise. Ill-formed bytes become U+FFFD, as QString::fromUtf8 makes them.
QString bounded(std::string_view utf8, std::size_t bound);

inline QString qs(std::string_view utf8) { return bounded(utf8, text_bound); }
inline QString qs(const char* utf8) { return qs(std::string_view(utf8)); }
inline QString qs(const std::string& utf8) { return qs(std::string_view(utf8)); }
// Empty for none.
inline QString qs(const std::optional<std::string>& utf8) { return utf8 ? qs(*utf8) : QString(); }

inline QString qs_name(std::string_view utf8) { return bounded(utf8, name_bound); }

}  // namespace pos_app::app
