// The queue messages the desktop application sends to the assistant (5001 to 5004) and their
// payload records. The assistant's declarations are the one copy of these ids and layouts.
#pragma once

#include "../../assistant/core/AssistantQueueMessages.h"
