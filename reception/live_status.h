#pragma once

#include <QMetaType>

#include "receiver/live_decoder.h"

// The live status crosses from the reception thread to the window in queued signals.
Q_DECLARE_METATYPE(korvatelis::LiveStatus)
