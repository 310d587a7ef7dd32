// The engine's public face for game code.
#pragma once
#include "platform/engine/async.h"
#include "platform/engine/core.h"
#include "platform/engine/engine_loop.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/stored_settings.h"
#include "platform/engine/time.h"
