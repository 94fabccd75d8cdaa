#include "frontend/base/frontend_state.h"

frontend_state fe;
