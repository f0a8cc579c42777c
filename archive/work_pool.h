// The work pool lives with the other threading parts in pipeline/.
#pragma once

#include "pipeline/work_pool.h"
