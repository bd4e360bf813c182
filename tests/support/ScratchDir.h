// The scratch folder lives in the kit the tests share with the tools (testkit/); this name
// stays for the tests that include it from here.
#pragma once

#include "testkit/ScratchDir.h"
