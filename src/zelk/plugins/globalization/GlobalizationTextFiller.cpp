#include "zelk/plugins/globalization/GlobalizationTextFiller.h"

#include "platform/engine/objects/ComponentRegistry.h"

namespace zelk::client::plugins::globalization {

namespace {

// Launch scene documents name these components.
const bool registered = [] {
    engine::ComponentRegistry::Register<GlobalizationTextFiller>("GlobalizationTextFiller");
    return true;
}();

}  // namespace

}  // namespace zelk::client::plugins::globalization
