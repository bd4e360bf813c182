// The marker base of the data handed to a state when a machine enters it. Derive your
// own data from it and downcast in the state.
#pragma once

namespace zelk::core {

class IUserData {
public:
    virtual ~IUserData() = default;
};

}  // namespace zelk::core
