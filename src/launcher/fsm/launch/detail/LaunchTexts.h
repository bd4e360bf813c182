// The launch tasks' access to the built-in launch texts, and the tip they post.
//
// Thread affinity: main thread only.
#pragma once

#include <string>
#include <string_view>

namespace launch_detail {

/// Built-in text `id` of the current language; "" while there is no globalizer.
std::string BuildinText(int id);
/// Sends a RefreshUILaunchEvent with built-in text `id` (an event without a tip while
/// there is no globalizer), delivered at once: the tips show in the order the launch gives
/// them (a posted one would arrive after a later step's tip of the same frame).
void SendTip(int id);
/// `format` with every "{0}" replaced by `argument` (texts come from data files, so no
/// other brace is taken as a placeholder).
std::string FormatText(std::string_view format, std::string_view argument);
/// The whole percent of `fraction` cut towards zero (0.999 is 99): the bar's percentage and
/// the download tip use this one rule.
int WholePercent(float fraction);

}  // namespace launch_detail
