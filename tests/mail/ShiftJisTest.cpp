#include <gtest/gtest.h>

#include "mail/ShiftJis.h"
