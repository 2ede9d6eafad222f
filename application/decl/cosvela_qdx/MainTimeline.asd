// The document class of the movie (the main timeline, character 0): its named children, the
// state of the memory game, the navigation between screens, the decoration mode and the
// memory game. The traits keep the order of the authoring tool's class, which fixes the slot
// and dispatch numbering (pinned). Every body is written in C++ (application/MainTimeline*.cpp).
@index(0) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;
    import zinth.display.SimpleButton;
    import zinth.events.Event;
    import zinth.events.MouseEvent;
    import zinth.text.TextField;

    @index(19) @cinit(constants)
    public dynamic class MainTimeline extends MovieClip {
        // The named children of the main timeline, bound while they exist.
        @slot(7) public var caja_fallos:TextField;
        @slot(8) public var reiniciar:SimpleButton;
        @slot(9) public var objeto1:MovieClip;
        @slot(10) public var b35:SimpleButton;
        @slot(11) public var b26:SimpleButton;
        @slot(12) public var objeto2:MovieClip;
        @slot(13) public var icono1:MovieClip;
        @slot(14) public var b36:SimpleButton;
        @slot(15) public var objeto3:MovieClip;
        @slot(16) public var icono2:MovieClip;
        @slot(17) public var objeto4:MovieClip;
        @slot(18) public var icono3:MovieClip;
        @slot(19) public var objeto5:MovieClip;
        @slot(20) public var icono4:MovieClip;
        @slot(21) public var caja_nivel:TextField;
        @slot(22) public var objeto6:MovieClip;
        @slot(23) public var icono5:MovieClip;
        @slot(24) public var boton1:SimpleButton;
        @slot(25) public var semaforo:MovieClip;
        @slot(26) public var objeto7:MovieClip;
        @slot(27) public var icono6:MovieClip;
        @slot(28) public var b41:SimpleButton;
        @slot(29) public var inicio:SimpleButton;
        @slot(30) public var boton2:SimpleButton;
        @slot(31) public var objeto8:MovieClip;
        @slot(32) public var icono7:MovieClip;
        @slot(33) public var b42:SimpleButton;
        @slot(34) public var boton3:SimpleButton;
        @slot(35) public var objeto9:MovieClip;
        @slot(36) public var icono8:MovieClip;
        @slot(37) public var b43:SimpleButton;
        @slot(38) public var boton4:SimpleButton;
        @slot(39) public var caja_testofinal:TextField;
        @slot(40) public var caja_reinicios:TextField;
        @slot(41) public var icono9:MovieClip;
        @slot(42) public var b44:SimpleButton;
        @slot(43) public var bjugar:SimpleButton;
        @slot(44) public var b45:SimpleButton;
        @slot(45) public var b46:SimpleButton;
        @slot(46) public var b11:SimpleButton;
        @slot(47) public var b21:SimpleButton;
        @slot(48) public var b12:SimpleButton;
        @slot(49) public var empezarjuego:SimpleButton;
        @slot(50) public var bcomprobar:SimpleButton;
        @slot(51) public var b31:SimpleButton;
        @slot(52) public var b22:SimpleButton;
        @slot(53) public var b13:SimpleButton;
        @slot(54) public var b32:SimpleButton;
        @slot(55) public var b23:SimpleButton;
        @slot(56) public var b14:SimpleButton;
        @slot(57) public var icono10:MovieClip;
        @slot(58) public var b33:SimpleButton;
        @slot(59) public var b24:SimpleButton;
        @slot(60) public var b15:SimpleButton;
        @slot(61) public var objeto10:MovieClip;
        @slot(62) public var b34:SimpleButton;
        @slot(63) public var b25:SimpleButton;
        @slot(64) public var b16:SimpleButton;
        // Slot defaults, then the frame scripts of frames 1 and 300 to 307.
        @frameScripts public function MainTimeline();
        // The preloader: plays on once the movie is loaded.
        @multiname("loaderInfo") @multiname("bytesLoaded") @multiname("bytesTotal")
        @lazyName("zinth.events.Event") @multiname("zinth.events.Event") @multiname("ENTER_FRAME")
        @multiname("loading")
        @disp(190) public function loading(event:Event):void;
        // To the room choice.
        @disp(191) public function empezadorjuego(event:MouseEvent):void;
        // To the memory game.
        @lazyString("jugar")
        @disp(192) public function fjugar(event:MouseEvent):void;
        // To a room scene.
        @lazyString("escena1")
        @disp(193) public function fboton1(event:MouseEvent):void;
        @lazyString("escena2")
        @disp(194) public function fboton2(event:MouseEvent):void;
        @lazyString("escena3")
        @disp(195) public function fboton3(event:MouseEvent):void;
        @lazyString("escena4")
        @disp(196) public function fboton4(event:MouseEvent):void;
        // Home: the title screen, sounds stopped, the stage cleared.
        @lazyString("inicio") @lazyName("zinth.media.SoundMixer") @multiname("zinth.media.SoundMixer")
        @multiname("stopAll")
        @multiname("numChildren") @multiname("getChildAt") @multiname("removeChildAt") @lazyName("objetos")
        @multiname("objetos") @multiname("detenerArrastre") @multiname("removeEventListener")
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_UP")
        @disp(197) public function finicio(event:MouseEvent):void;
        // The counter of the stage clean-up loops.
        @slot(65) public var i:Number;
        // Brings a group of five catalogue pieces, each with its two drag functions.
        @activation(init) {
            var fotograma:*;
            var pieza1:objetos;
            var pieza2:objetos;
            var pieza3:objetos;
            var pieza4:objetos;
            var pieza5:objetos;
            var inicioArrastrar1:Function;
            var inicioArrastrar2:Function;
            var inicioArrastrar3:Function;
            var inicioArrastrar4:Function;
            var inicioArrastrar5:Function;
            var detenerArrastre1:Function;
            var detenerArrastre2:Function;
            var detenerArrastre3:Function;
            var detenerArrastre4:Function;
            var detenerArrastre5:Function;
        }
        @multiname("numChildren") @multiname("getChildAt") @multiname("removeChildAt") @lazyName("objetos")
        @multiname("objetos") @multiname("detenerArrastre") @multiname("removeEventListener")
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_UP")
        @multiname("x") @multiname("y") @multiname("addChild") @multiname("fijacionropa")
        @multiname("gotoAndPlay") @multiname("addEventListener") @multiname("MOUSE_DOWN")
        @disp(198) public function traeraescenario(fotograma:*):*;
        // The catalogue buttons: one group of pieces each.
        @disp(199) public function fb11(event:MouseEvent):void;
        @disp(200) public function fb12(event:MouseEvent):void;
        @disp(201) public function fb13(event:MouseEvent):void;
        @disp(202) public function fb14(event:MouseEvent):void;
        @disp(203) public function fb15(event:MouseEvent):void;
        @disp(204) public function fb16(event:MouseEvent):void;
        @disp(205) public function fb21(event:MouseEvent):void;
        @disp(206) public function fb22(event:MouseEvent):void;
        @disp(207) public function fb23(event:MouseEvent):void;
        @disp(208) public function fb24(event:MouseEvent):void;
        @disp(209) public function fb25(event:MouseEvent):void;
        @disp(210) public function fb26(event:MouseEvent):void;
        @disp(211) public function fb31(event:MouseEvent):void;
        @disp(212) public function fb32(event:MouseEvent):void;
        @disp(213) public function fb33(event:MouseEvent):void;
        @disp(214) public function fb34(event:MouseEvent):void;
        @disp(215) public function fb35(event:MouseEvent):void;
        @disp(216) public function fb36(event:MouseEvent):void;
        @disp(217) public function fb41(event:MouseEvent):void;
        @disp(218) public function fb42(event:MouseEvent):void;
        @disp(219) public function fb43(event:MouseEvent):void;
        @disp(220) public function fb44(event:MouseEvent):void;
        @disp(221) public function fb45(event:MouseEvent):void;
        @disp(222) public function fb46(event:MouseEvent):void;
        // The memory game (level, restarts, failures, draws, the one-second interval).
        @slot(66) public var nivel:Number;
        @slot(67) public var niveltx:*;
        @multiname("text")
        @disp(223) public function fnivel():*;
        @slot(68) public var reinicios:Number;
        @slot(69) public var reiniciostx:*;
        @multiname("text")
        @disp(224) public function freinicios():*;
        @slot(70) public var fallos:Number;
        @slot(71) public var fallostx:*;
        @multiname("text")
        @disp(225) public function fsumafallos():*;
        @slot(72) public var num:Number;
        @lazyName("Math") @multiname("Math") @multiname("random")
        @disp(226) public function aleatorio():*;
        @slot(73) public var num1:*;
        @slot(74) public var num2:*;
        @slot(75) public var num3:*;
        @slot(76) public var num4:*;
        @slot(77) public var num5:*;
        @slot(78) public var num6:*;
        @slot(79) public var num7:*;
        @slot(80) public var num8:*;
        @slot(81) public var num9:*;
        @slot(82) public var num10:*;
        @multiname("currentFrame") @multiname("gotoAndPlay")
        @disp(227) public function fcomprobar(event:*):*;
        @slot(83) public var contador:*;
        @slot(84) public var a:*;
        @lazyName("zinth.utils.clearInterval") @multiname("zinth.utils.clearInterval") @multiname("y") @multiname("x")
        @multiname("gotoAndStop")
        @disp(228) public function sumar():*;
        @lazyName("zinth.utils.clearInterval") @lazyName("zinth.utils.setInterval") @multiname("zinth.utils.clearInterval")
        @multiname("zinth.utils.setInterval") @multiname("y") @multiname("gotoAndStop") @multiname("sumar")
        @disp(229) public function freiniciar(event:*):*;
        @lazyName("zinth.utils.clearInterval") @lazyName("zinth.utils.setInterval") @multiname("zinth.utils.clearInterval")
        @multiname("zinth.utils.setInterval") @multiname("y") @multiname("gotoAndStop") @multiname("sumar")
        @disp(230) public function fnuevonivel():*;
        // The frame scripts: the preloader, the title, the room choice, the four room scenes, the
        // memory game and the end screen.
        @lazyName("zinth.events.Event") @multiname("zinth.events.Event") @multiname("ENTER_FRAME")
        @multiname("loading")
        @disp(231) function frame1();
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("CLICK")
        @multiname("MOUSE_DOWN") @multiname("addEventListener") @multiname("empezadorjuego") @multiname("fjugar")
        @disp(232) function frame300();
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_DOWN")
        @multiname("addEventListener") @multiname("fboton1") @multiname("fboton2") @multiname("fboton3")
        @multiname("fboton4")
        @disp(233) function frame301();
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_DOWN")
        @multiname("CLICK") @multiname("addEventListener") @multiname("finicio")
        @multiname("fb11") @multiname("fb12") @multiname("fb13") @multiname("fb14") @multiname("fb15") @multiname("fb16")
        @disp(234) function frame302();
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_DOWN")
        @multiname("CLICK") @multiname("addEventListener") @multiname("finicio")
        @multiname("fb21") @multiname("fb22") @multiname("fb23") @multiname("fb24") @multiname("fb25") @multiname("fb26")
        @disp(235) function frame303();
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_DOWN")
        @multiname("CLICK") @multiname("addEventListener") @multiname("finicio")
        @multiname("fb31") @multiname("fb32") @multiname("fb33") @multiname("fb34") @multiname("fb35") @multiname("fb36")
        @disp(236) function frame304();
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_DOWN")
        @multiname("CLICK") @multiname("addEventListener") @multiname("finicio")
        @multiname("fb41") @multiname("fb42") @multiname("fb43") @multiname("fb44") @multiname("fb45") @multiname("fb46")
        @disp(237) function frame305();
        @lazyName("zinth.utils.clearInterval") @lazyName("zinth.events.MouseEvent") @lazyName("zinth.utils.setInterval")
        @multiname("zinth.utils.clearInterval") @multiname("zinth.events.MouseEvent") @multiname("MOUSE_DOWN")
        @multiname("CLICK") @multiname("zinth.utils.setInterval") @multiname("addEventListener") @multiname("finicio")
        @multiname("y") @multiname("text") @multiname("gotoAndStop") @multiname("fcomprobar") @multiname("sumar")
        @multiname("freiniciar")
        @disp(238) function frame306();
        @lazyName("zinth.utils.clearInterval") @lazyName("zinth.events.MouseEvent") @multiname("zinth.utils.clearInterval")
        @multiname("zinth.events.MouseEvent") @multiname("MOUSE_DOWN") @multiname("addEventListener") @multiname("finicio")
        @multiname("text")
        @disp(239) function frame307();
        // The drag functions of one traeraescenario call, each bound to its piece.
        @multiname("startDrag") @nested function inicioArrastrar1(event:MouseEvent):void;
        @multiname("startDrag") @nested function inicioArrastrar2(event:MouseEvent):void;
        @multiname("startDrag") @nested function inicioArrastrar3(event:MouseEvent):void;
        @multiname("startDrag") @nested function inicioArrastrar4(event:MouseEvent):void;
        @multiname("startDrag") @nested function inicioArrastrar5(event:MouseEvent):void;
        @multiname("stopDrag") @nested function detenerArrastre1(event:MouseEvent):void;
        @multiname("stopDrag") @nested function detenerArrastre2(event:MouseEvent):void;
        @multiname("stopDrag") @nested function detenerArrastre3(event:MouseEvent):void;
        @multiname("stopDrag") @nested function detenerArrastre4(event:MouseEvent):void;
        @multiname("stopDrag") @nested function detenerArrastre5(event:MouseEvent):void;
    }
}
}
