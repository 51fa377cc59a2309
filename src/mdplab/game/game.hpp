#pragma once
// Module game: the board-game engine. Directions, configurations, agent
// states and moves; the boolean grid; the data of one game moment; the
// interfaces of the game outside the engine; the game loop.
#include "mdplab/board/actions.hpp"
#include "mdplab/board/agentState.hpp"
#include "mdplab/board/directions.hpp"
#include "mdplab/board/grid.hpp"
#include "mdplab/board/layout.hpp"
#include "mdplab/board/positions.hpp"
#include "mdplab/game/gameLoop.hpp"
#include "mdplab/game/gameState.hpp"
#include "mdplab/game/gameStateData.hpp"
#include "mdplab/game/host.hpp"
