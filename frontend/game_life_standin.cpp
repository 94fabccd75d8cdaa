// Stand-ins for the game life cycle until it comes: resuming closes the
// menu, and clearing the inputs empties the input word.
#include "frontend/frontend_state.h"
#include "frontend/game_life.h"

void fe_resume()
{
    fe.menu_active = 0;
    fe.menu.depth = 0;
}

void fe_input_clear()
{
    fe.input_word = 0;
}
