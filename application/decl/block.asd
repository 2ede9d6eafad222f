// The application block's facts. Its methods: the constructor, class initialiser and methods of
// each class, the ten drag functions of traeraescenario with its activation initialiser, and the
// 25 script initialisers. Every class inherits IEventDispatcher from EventDispatcher, so each
// has its interface binding function. The symbol-class table and the movie's script order name
// every class and script by index: all are pinned.
@block(classes=25, scripts=25, methods=315, bodies=1, interfaceMethods=0, nativeMethods=0, nativeClasses=0,
       interfaceFunctions=25);
@pinned(classes, scripts);
