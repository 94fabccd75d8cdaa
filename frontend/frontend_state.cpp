/*
 * Defines fe once, so that all users of the header share one object.
 */
#include "frontend/frontend_state.h"

frontend_state fe;
