#include <gtest/gtest.h>

#include "mail/HeaderList.h"
