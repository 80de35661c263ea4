// Small content for the route rule tests: a yard of six by four cells with a
// hole, tiles of every group, pieces that meet in every way, and story routes
// each built to show one part of the rules.
#pragma once

namespace RouteTest {

// Tile ids here are the names the Layouts legend uses, so walk, road, grass, pad, wall and clock:a
// must stay in step with it; the legend's clock:a names a state, not a tile. Each Exit ID is a
// name and, after the colon, the suffix of another state of the same tile, as press:lit leads to
// pad:lit. The pad sits at (2, 0) in the grid, where the effects route asks for its press exit.
// pad:lit has no exits, and wall alone carries a Height.
inline const char* const TilesXml = R"x(<Tiles>
  <Tile Id="walk" GroupId="Sidewalk"><State Id="walk:idle" MeshId="t_walk"/></Tile>
  <Tile Id="road" GroupId="Road"><State Id="road:idle" MeshId="t_road"/></Tile>
  <Tile Id="grass" GroupId="Scenery"><State Id="grass:idle" MeshId="t_grass"/></Tile>
  <Tile Id="wall" GroupId="Scenery"><State Id="wall:idle" MeshId="t_wall" Height="1"/></Tile>
  <Tile Id="pad" GroupId="Sidewalk">
    <State Id="pad:idle" MeshId="t_pad" AnimId="rest"><Exit ID="enter:down"/><Exit ID="press:lit"/><Exit ID="tapped:lit"/></State>
    <State Id="pad:down" MeshId="t_pad_down" AnimId="sink" SoundId="click"><Exit ID="exit:idle"/></State>
    <State Id="pad:lit" MeshId="t_pad_lit" AnimId="glow" AnimLoops="true" SoundId="beep"/>
  </Tile>
  <Tile Id="clock" GroupId="Sidewalk">
    <State Id="clock:a" MeshId="t_clock_a" Turns="2"><Exit ID="turn:b"/></State>
    <State Id="clock:b" MeshId="t_clock_b"/>
  </Tile>
</Tiles>)x";

// Piece ids are what the spawners' "piece id" fields name, and their "state id" of idle matches
// the suffix of states such as hero:idle. Exits follow the tiles' name:suffix form, and each
// Interaction pairs another piece's GroupId with a verb, as in Item:Collect or Police:Arrest. hero
// takes three StepsPerTurn, strider two, and walker sets none. The bar and the stand both point at
// the coffee Item declared last, which the effects and ending routes also name; the ending route
// spawns the bar as a collectable at (5, 3).
inline const char* const PiecesXml = R"x(<Pieces>
  <Piece Id="hero" GroupId="Player">
    <State Id="hero:idle" MeshId="p_hero" StepsPerTurn="3">
      <Exit ID="hit:down"/><Exit ID="arrested:caught"/><Exit ID="blocked:idle"/>
      <Interaction ID="Walker:Shove"/><Interaction ID="Item:Collect"/><Interaction ID="Stand:Order"/>
      <Interaction ID="Police:Arrested"/><Interaction ID="Car:BlockedBy"/>
    </State>
    <State Id="hero:down" MeshId="p_hero_down" DeathState="true"/>
    <State Id="hero:caught" MeshId="p_hero_caught" DeathState="true"/>
  </Piece>
  <Piece Id="actor" GroupId="Walker">
    <State Id="actor:idle" MeshId="p_actor" StepsPerTurn="1">
      <Exit ID="blocked:annoyed"/><Exit ID="arrested:caught"/><Exit ID="get_target:chasing"/>
      <Interaction ID="Walker:BlockedBy"/><Interaction ID="Car:Shove"/><Interaction ID="Biker:Hit"/>
      <Interaction ID="Item:Collect"/><Interaction ID="Stand:Order"/><Interaction ID="Police:Arrest"/>
      <Interaction ID="Player:Arrested"/>
    </State>
    <State Id="actor:annoyed" MeshId="p_actor_annoyed" StepsPerTurn="1"><Exit ID="blocked:annoyed"/></State>
    <State Id="actor:chasing" MeshId="p_actor_chasing" StepsPerTurn="1">
      <Exit ID="target_reached:idle"/><Exit ID="get_target:chasing"/>
      <Interaction ID="Police:Arrest"/>
    </State>
    <State Id="actor:caught" MeshId="p_actor_caught" DeathState="true"/>
  </Piece>
  <Piece Id="walker" GroupId="Walker">
    <State Id="walker:idle" MeshId="p_walker">
      <Exit ID="hit:down"/><Exit ID="collected:down"/><Exit ID="shoved:idle"/><Exit ID="turn:idle"/>
      <Interaction ID="Player:BlockedBy"/>
    </State>
    <State Id="walker:down" MeshId="p_walker_down" DeathState="true"/>
  </Piece>
  <Piece Id="strider" GroupId="Walker">
    <State Id="strider:idle" MeshId="p_strider" StepsPerTurn="2"><Exit ID="turn:idle"/></State>
  </Piece>
  <Piece Id="car" GroupId="Car"><State Id="car:idle" MeshId="p_car"><Exit ID="shoved:idle"/></State></Piece>
  <Piece Id="bike" GroupId="Biker"><State Id="bike:idle" MeshId="p_bike"><Exit ID="hit:down"/></State>
    <State Id="bike:down" MeshId="p_bike_down" DeathState="true"/></Piece>
  <Piece Id="bar" GroupId="Item" ItemId="coffee"><State Id="bar:idle" MeshId="p_bar"><Exit ID="collected:gone"/></State>
    <State Id="bar:gone" MeshId="p_bar_gone" DeathState="true"/></Piece>
  <Piece Id="stand" GroupId="Stand" ItemId="coffee"><State Id="stand:idle" MeshId="p_stand"><Exit ID="order:served"/></State>
    <State Id="stand:served" MeshId="p_stand_served"/></Piece>
  <Piece Id="cop" GroupId="Police"><State Id="cop:idle" MeshId="p_cop"><Exit ID="get_target:chasing"/><Exit ID="arrested:caught"/></State>
    <State Id="cop:chasing" MeshId="p_cop_chasing"><Exit ID="get_target:chasing"/></State>
    <State Id="cop:caught" MeshId="p_cop_caught" DeathState="true"/></Piece>
  <Item Id="coffee" Icon="i.png" Name="ITEM_COFFEE" Description="ITEM_COFFEE_DESC" Type="Collectable"/>
</Pieces>)x";

// y = 0 is the first line, x = 0 the first column; (4, 1) is a hole.
inline const char* const Layouts = R"x(
layout yard
legend
  s walk
  r road
  g grass
  p pad
  w wall
  c clock:a
grid
  s s p s s s
   s r r g . s
  s s s w s s
   c g s s s s
end
)x";

// Each StoryRoute id must match a story_route block in StoryRoutes, and each Route ID in a Story
// names one of them. The route next is listed in both the end and after stories and depends on
// ending, while the after story itself depends on end; the thread test builds its route from the
// end story's ending route. Two pairs of routes share a HexCoord, turns with ending at (0,0) and
// effects with next at (1,0), but each pair is split across different stories.
inline const char* const StoriesXml = R"x(<Stories>
  <StoryRoute Id="turns" HexMesh="m" HexCoord="(0,0)"/>
  <StoryRoute Id="effects" HexMesh="m" HexCoord="(1,0)"/>
  <StoryRoute Id="meet" HexMesh="m" HexCoord="(2,0)"/>
  <StoryRoute Id="ending" HexMesh="m" HexCoord="(0,0)"/>
  <StoryRoute Id="next" HexMesh="m" HexCoord="(1,0)"><Dependency ID="ending"/></StoryRoute>
  <StoryRoute Id="lonely" HexMesh="m" HexCoord="(3,0)"/>
  <Story Id="yard" HexCoord="(0,0)" HexMesh="m" Name="N" Description="D">
    <Route ID="turns"/><Route ID="effects"/><Route ID="meet"/><Route ID="lonely"/>
  </Story>
  <Story Id="end" HexCoord="(1,1)" HexMesh="m" Name="N" Description="D"><Route ID="ending"/><Route ID="next"/></Story>
  <Story Id="after" HexCoord="(2,2)" HexMesh="m" Name="N" Description="D"><Route ID="next"/><Dependency ID="end"/></Story>
</Stories>)x";

// Every block uses the yard layout. In turns the strider spawns on its own post waypoint at (5,
// 0), late has start 2, count 3 and cycle TF, nobody has count 0, and the AfterTurns triggers set
// initial below, equal to and above turns = 3. In effects one Enter trigger on (1, 0) carries four
// effects, and seven triggers share (0, 1), told apart by piece id, player id, type or collected.
// Ending has max_turns 3 and its goal at (1, 0), which the thread test reaches by moving the piece
// at (0, 0) there; next has no waypoints.
inline const char* const StoryRoutes = R"x(
story_route {
  id = "turns"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 20
  "cam intro" { x = 5 y = 3 time = 1.5 }
  "cam intro" { x = 0 y = 0 time = 1.0 }
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 5 y = 3 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  waypoint { id = "post" x = 5 y = 0 exit = false "wait turns" = 200 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  spawner { id = "w1" "piece id" = "strider" "state id" = "idle" x = 5 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 1 cycle = "T" waypoints = ["post"] }
  spawner { id = "late" "piece id" = "walker" "state id" = "idle" x = 3 y = 0 rot = 0
    collectable = false start = 2 count = 3 "player id" = 2 cycle = "TF" waypoints = [] }
  spawner { id = "nobody" "piece id" = "walker" "state id" = "idle" x = 5 y = 2 rot = 0
    collectable = false start = 0 count = 0 "player id" = 3 cycle = "T" waypoints = [] }
  trigger { id = "after3" type = AfterTurns turns = 3 initial = 0 effects = [ { "sound id" = "after" } ] }
  trigger { id = "atsetup" type = AfterTurns turns = 3 initial = 3 effects = [ { "sound id" = "setup" } ] }
  trigger { id = "never" type = AfterTurns turns = 3 initial = 4 effects = [ { "sound id" = "never" } ] }
  trigger { id = "every" type = EveryTurns turns = 2 initial = 1 effects = [ { "sound id" = "every" } ] }
}

story_route {
  id = "effects"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 20
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 5 y = 3 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  waypoint { id = "halt" x = 5 y = 0 exit = false "wait turns" = 1 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  spawner { id = "w1" "piece id" = "walker" "state id" = "idle" x = 5 y = 2 rot = 0
    collectable = false start = 0 count = 1 "player id" = 1 cycle = "T" waypoints = ["halt"] }
  trigger { id = "all" type = Enter cell = (1, 0)
    effects = [ { x = 2 y = 0 exit = "press" "sound id" = "ding" }
                { x = 1 y = 0 msgId = "TIP" "onetime event" = "seen" item = "coffee" }
                { waypoint = "halt" "waypoint wait" = true "screen id" = "AbilityUnlocked" "screen data" = "run" energy = 2 }
                { x = 1 y = 0 "unlock shoves" = true "unlock slips" = true "unlock run" = true "cancel triggers" = true } ] }
  trigger { id = "heroonly" type = Enter cell = (0, 1) "piece id" = "hero" effects = [ { "sound id" = "hero" } ] }
  trigger { id = "side1" type = Enter cell = (0, 1) "player id" = 1 effects = [ { "sound id" = "side1" } ] }
  trigger { id = "anyone" type = Enter cell = (0, 1) effects = [ { "sound id" = "anyone" } ] }
  trigger { id = "leaving" type = Leave cell = (0, 1) effects = [ { "sound id" = "left" } ] }
  trigger { id = "tap" type = Tap cell = (0, 1) effects = [ { "sound id" = "tap" } ] }
  trigger { id = "tapHero" type = Tap cell = (0, 1) "piece id" = "hero" effects = [ { "sound id" = "taphero" } ] }
  trigger { id = "quiet" type = Enter cell = (0, 1) collected = "hush" effects = [ { "sound id" = "quiet" } ] }
  trigger { id = "roundend" type = AfterTurns turns = 1 initial = 0 effects = [ { energy = 5 } ] }
  trigger { id = "start" type = Start effects = [ { "sound id" = "go" } ] }
  trigger { id = "startQuiet" type = Start collected = "hush" effects = [ { "sound id" = "go quiet" } ] }
}

story_route {
  id = "meet"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 20
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 5 y = 3 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  spawner { id = "side1" "piece id" = "walker" "state id" = "idle" x = 5 y = 3 rot = 0
    collectable = false start = 5 count = 1 "player id" = 1 cycle = "T" waypoints = [] }
}

story_route {
  id = "ending"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 3
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 1 y = 0 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  spawner { id = "w1" "piece id" = "walker" "state id" = "idle" x = 5 y = 2 rot = 0
    collectable = false start = 0 count = 1 "player id" = 1 cycle = "T" waypoints = [] }
  spawner { id = "snack" "piece id" = "bar" "state id" = "idle" x = 5 y = 3 rot = 0
    collectable = true start = 0 count = 1 "player id" = 1 cycle = "T" waypoints = [] }
  trigger { id = "bye" type = End effects = [ { item = "coffee" "onetime event" = "ended" } ] }
  Par { Turns = 4 Steps = 9 Points = 3 }
}

story_route {
  id = "next"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 3
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = [] }
}

story_route {
  id = "lonely"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 3
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 1 count = 1 "player id" = 0 cycle = "T" waypoints = [] }
}
)x";

} // namespace RouteTest
