// The application block's facts: its counts (the methods are the classes' constructors,
// class initialisers and methods, the ten drag functions of traeraescenario, its activation
// initialiser and the 25 script initialisers), one class initialiser a class with a binding of
// the inherited IEventDispatcher, and an index pinned on every class and script (the symbol-class
// table and the movie's script order name them).
@block(classes=25, scripts=25, methods=315, bodies=1, interfaceMethods=0, nativeMethods=0, nativeClasses=0,
       interfaceFunctions=25);
@pinned(classes, scripts);
