#include <gtest/gtest.h>

#include "mail/EmailAddress.h"
