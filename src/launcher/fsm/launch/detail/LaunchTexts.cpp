#include "launcher/fsm/launch/detail/LaunchTexts.h"

#include <cmath>
#include <optional>

#include "launcher/ui/uilaunch/RefreshUILaunchEvent.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/plugins/globalization/Globalizer.h"

using zelk::client::plugins::globalization::Globalizer;

namespace launch_detail {

std::string BuildinText(int id) {
    const Globalizer* globalizer = Globalizer::Instance();
    return globalizer != nullptr ? globalizer->GetBuildinGlobalizationText(id) : std::string();
}

namespace {

RefreshUILaunchEvent TipEvent(int id) {
    const Globalizer* globalizer = Globalizer::Instance();
    return RefreshUILaunchEvent(
        globalizer != nullptr ? std::optional(globalizer->GetBuildinGlobalizationText(id)) : std::nullopt);
}

}  // namespace

void SendTip(int id) {
    zelk::client::EventManager::Instance()->SendMessage(TipEvent(id));
}

// Copies the text up to a placeholder, then the argument, and goes on behind it. The argument is
// not scanned again, so a "{0}" inside it stays as it is. On the last round find gives npos and
// substr takes the rest.
std::string FormatText(std::string_view format, std::string_view argument) {
    std::string out;
    for (;;) {
        const auto at = format.find("{0}");
        out += format.substr(0, at);
        if (at == std::string_view::npos)
            return out;
        out += argument;
        format.remove_prefix(at + 3);
    }
}

int WholePercent(float fraction) {
    return static_cast<int>(std::trunc(fraction * 100.0f));
}

}  // namespace launch_detail
