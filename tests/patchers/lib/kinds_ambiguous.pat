#N vpatcher 20 60 320 200;
#P newex 30 30 60 196617 loadbang;
#P newex 30 60 60 196617 t 2;
#P newex 30 90 60 196617 print ambiguous;
#P connect 2 0 1 0;
#P connect 1 0 0 0;
#P pop;
