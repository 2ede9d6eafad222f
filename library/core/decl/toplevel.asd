// The core block's entry script (script 8): the AS3 namespace and the classes
// every other class builds on, created in this order by its initialiser. The
// other eight scripts are in the files named after their first class. The
// initialiser stores the constants tagged @early or @again, creates the classes,
// calls Object._init, then stores the rest in declared order (@again ones once
// more, @template ones made from their text, ZINTH10_FLAGS last).
@block(classes=41, scripts=9, nativeMethods=335, nativeClasses=35);
@include("vm/core/Toplevel.h");
@include("vm/objects/DescribeTypeClass.h");
@include("vm/objects/ClassClass.h");
@include("vm/objects/FunctionClass.h");
@include("vm/objects/FunctionObject.h");
@include("vm/objects/MethodClosure.h");
@include("vm/objects/Namespace.h");
@include("vm/objects/ObjectClass.h");
@include("vm/values/errors/ErrorClass.h");
@include("vm/values/errors/ErrorObject.h");
@include("vm/values/arrays/ArrayClass.h");
@include("vm/values/arrays/ArrayObject.h");
@include("vm/values/numbers/NumberClasses.h");
@include("vm/values/strings/StringClass.h");
@include("vm/values/vectors/VectorClass.h");
@include("vm/values/vectors/VectorObject.h");

@index(8) @init(classes, then="Object._init")
script {
package {
    @noTrait public namespace AS3;
    @slot(1) @early public const AS3:* = AS3;

    [native(cls="ObjectClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @slot(2) @index(0) @cinit(constants)
    public dynamic class Object {
        public function Object();

        AS3 function isPrototypeOf(V:* = undefined):Boolean;
        AS3 function hasOwnProperty(V:* = undefined):Boolean;
        AS3 function propertyIsEnumerable(V:* = undefined):Boolean;

        public static const length:int = 1;

        private static native function _hasOwnProperty(o:*, V:String):Boolean;
        private static native function _propertyIsEnumerable(o:*, V:String):Boolean;
        protected static native function _setPropertyIsEnumerable(o:*, V:String, enumerable:Boolean):void;
        private static native function _isPrototypeOf(o:*, V:*):Boolean;
        private static native function _toString(o:*):String;
        protected static function _dontEnumPrototype(proto:Object):void;
        internal static function init():*;
        // Gives Object.prototype its functions (below), once the entry script has made its classes.
        [API("673")]
        @activation
        public static function _init():*;

        @prototype function hasOwnProperty(V:* = undefined):Boolean;
        @prototype function propertyIsEnumerable(V:* = undefined):*;
        @prototype function setPropertyIsEnumerable(name:String, enumerable:Boolean):void;
        @prototype function isPrototypeOf(V:* = undefined):Boolean;
        @prototype("toLocaleString", "toString") function toString():String;
        @prototype function valueOf():*;
    }

    [native(cls="ClassClass", instance="ClassClosure", methods="auto", customconstruct="true")]
    @slot(3) @index(1) @cinit(constants)
    public dynamic class Class {
        public function Class();
        public native function get prototype():*;
        public static const length:int = 1;
    }

    [native(cls="FunctionClass", instance="FunctionObject", methods="auto", customconstruct="true")]
    @slot(4) @index(2) @cinit(prototype)
    public dynamic class Function {
        public function Function();
        public native function get prototype():*;
        public native function set prototype(p:*):*;
        public native function get length():int;
        AS3 native function call(thisArg:* = undefined, ...rest):*;
        AS3 native function apply(thisArg:* = undefined, argArray:* = undefined):*;

        public static const length:int = 1;
        // A new empty function on each call, for the object model's native code:
        // a closure of the nested function below over the class and the call's
        // activation.
        @activation
        private static function emptyCtor():*;
        @nested function emptyFunction():*;

        @prototype("toString", "toLocaleString") @lazyString("function Function() {}")
        function toString():String;
        @prototype function call(thisArg:* = undefined, ...rest):*;
        @prototype function apply(thisArg:* = undefined, argArray:* = undefined):*;
    }

    [native(cls="MethodClosureClass", instance="MethodClosure", methods="auto", customconstruct="true")]
    @slot(5) @index(15) @cinit(constants)
    private final class MethodClosure extends Function {
        public function MethodClosure();
        // A bound method has no prototype, and its prototype cannot be assigned.
        override public function get prototype():*;
        @lazyName("Error") @lazyName("ReferenceError") @lazyString("prototype") @lazyString("MethodClosure")
        override public function set prototype(p:*):*;
    }

    [native(cls="NamespaceClass", instance="Namespace", methods="auto", customconstruct="true")]
    @slot(6) @index(3) @cinit(prototype)
    public final class Namespace {
        public function Namespace(prefix:* = undefined, uri:* = undefined);
        public native function get prefix():*;
        public native function get uri():String;
        AS3 function valueOf():String;
        AS3 function toString():String;

        public static const length:* = 2;

        @prototype @lazyString("")
        function valueOf():String;
        @prototype @lazyString("")
        function toString():String;
    }

    [native(cls="BooleanClass", instance="bool", methods="auto", customconstruct="true")]
    @slot(7) @index(4) @plainPrototype @classHook @cinit(prototype)
    public final class Boolean {
        public function Boolean(value:* = undefined);
        AS3 function toString():String;
        AS3 function valueOf():Boolean;

        public static const length:int = 1;

        @prototype @lazyString("false") @lazyString("true") @lazyString("Boolean.prototype.toString")
        @lazyName("Error") @lazyName("TypeError")
        function toString():String;
        @prototype @lazyString("Boolean.prototype.valueOf") @lazyName("Error") @lazyName("TypeError")
        function valueOf():*;
    }

    [native(cls="NumberClass", instance="double", methods="auto", customconstruct="true")]
    @slot(8) @index(5)
    public final class Number {
        public function Number(value:* = 0);
        AS3 function toString(radix:* = 10):String;
        AS3 function valueOf():Number;
        AS3 function toExponential(p:* = 0):String;
        AS3 function toPrecision(p:* = 0):String;
        AS3 function toFixed(p:* = 0):String;

        public static const length:int = 1;
        public static const NaN:Number = NaN;
        public static const NEGATIVE_INFINITY:Number = -Infinity;
        public static const POSITIVE_INFINITY:Number = Infinity;
        public static const MIN_VALUE:Number = 4.9406564584124654e-324;
        public static const MAX_VALUE:Number = 1.7976931348623157e308;
        private static const DTOSTR_FIXED:int = 1;
        private static const DTOSTR_PRECISION:int = 2;
        private static const DTOSTR_EXPONENTIAL:int = 3;
        private static native function _numberToString(dval:Number, radix:int):String;
        private static native function _convert(num:Number, precision:int, mode:int):String;
        private static native function _minValue():Number;

        @prototype("toString", "toLocaleString") @lazyString("0") @lazyString("Number.prototype.toString")
        @lazyName("Error") @lazyName("TypeError")
        function toString(radix:* = 10):String;
        @prototype @lazyString("Number.prototype.valueOf") @lazyName("Error") @lazyName("TypeError")
        function valueOf():*;
        @prototype function toExponential(p:* = 0):String;
        @prototype function toPrecision(p:* = 0):String;
        @prototype function toFixed(p:* = 0):String;
    }

    [native(cls="IntClass", instance="int32_t", methods="auto", customconstruct="true")]
    @slot(9) @index(6)
    public final class int {
        public function int(value:* = 0);
        AS3 function toString(radix:* = 10):String;
        AS3 function valueOf():int;
        AS3 function toExponential(p:* = 0):String;
        AS3 function toPrecision(p:* = 0):String;
        AS3 function toFixed(p:* = 0):String;

        public static const MIN_VALUE:int = -2147483648;
        public static const MAX_VALUE:int = 2147483647;
        public static const length:int = 1;

        @prototype("toString", "toLocaleString") @lazyString("0") @lazyString("int.prototype.toString")
        @lazyName("Error") @lazyName("TypeError")
        function toString(radix:* = 10):String;
        @prototype @lazyString("int.prototype.valueOf") @lazyName("Error") @lazyName("TypeError")
        function valueOf():*;
        @prototype function toExponential(p:* = 0):String;
        @prototype function toPrecision(p:* = 0):String;
        @prototype function toFixed(p:* = 0):String;
    }

    [native(cls="UIntClass", instance="uint32_t", methods="auto", customconstruct="true")]
    @slot(10) @index(7)
    public final class uint {
        public function uint(value:* = 0);
        AS3 function toString(radix:* = 10):String;
        AS3 function valueOf():uint;
        AS3 function toExponential(p:* = 0):String;
        AS3 function toPrecision(p:* = 0):String;
        AS3 function toFixed(p:* = 0):String;

        public static const MIN_VALUE:uint = 0;
        public static const MAX_VALUE:uint = 4294967295;
        public static const length:int = 1;

        @prototype("toString", "toLocaleString") @lazyString("0") @lazyString("uint.prototype.toString")
        @lazyName("Error") @lazyName("TypeError")
        function toString(radix:* = 10):String;
        @prototype @lazyString("uint.prototype.valueOf") @lazyName("Error") @lazyName("TypeError")
        function valueOf():*;
        @prototype function toExponential(p:* = 0):String;
        @prototype function toPrecision(p:* = 0):String;
        @prototype function toFixed(p:* = 0):String;
    }

    [native(cls="StringClass", instance="String", methods="auto", customconstruct="true")]
    @slot(11) @index(8) @plainPrototype @classHook
    public final class String {
        public function String(value:* = "");
        public native function get length():int;
        private native function _indexOf(s:String, i:int = 0):int;
        AS3 native function indexOf(s:String = "undefined", i:Number = 0):int;
        private native function _lastIndexOf(s:String, i:int = 2147483647):int;
        AS3 native function lastIndexOf(s:String = "undefined", i:Number = 2147483647):int;
        private native function _charAt(i:int = 0):String;
        AS3 native function charAt(i:Number = 0):String;
        AS3 native function charCodeAt(i:Number = 0):Number;
        AS3 function concat(...args):String;
        AS3 native function localeCompare(other:* = undefined):int;
        AS3 function match(p:* = undefined):Array;
        AS3 function replace(p:* = undefined, repl:* = undefined):String;
        AS3 function search(p:* = undefined):int;
        private native function _slice(start:int = 0, end:int = 2147483647):String;
        AS3 native function slice(start:Number = 0, end:Number = 2147483647):String;
        AS3 function split(delim:* = undefined, limit:* = 4294967295.0):Array;
        private native function _substring(start:int = 0, end:int = 2147483647):String;
        AS3 native function substring(start:Number = 0, end:Number = 2147483647):String;
        private native function _substr(start:int = 0, len:int = 2147483647):String;
        AS3 native function substr(start:Number = 0, len:Number = 2147483647):String;
        AS3 native function toLowerCase():String;
        AS3 native function toUpperCase():String;
        AS3 function toLocaleLowerCase():String;
        AS3 function toLocaleUpperCase():String;
        AS3 function toString():String;
        AS3 function valueOf():String;

        public static const length:int = 1;
        AS3 static final native function fromCharCode(...codes):String;
        private static final native function _match(s:String, p:*):Array;
        private static final native function _replace(s:String, p:*, repl:*):String;
        private static final native function _search(s:String, p:*):int;
        private static final native function _split(s:String, delim:*, limit:uint):Array;

        // The public fromCharCode: a property of the class object that the
        // class initialiser creates.
        @nested function fromCharCode(...codes):String;

        @prototype function indexOf(s:String = "undefined", i:Number = 0):int;
        @prototype function lastIndexOf(s:String = "undefined", i:Number = 2147483647):int;
        @prototype function charAt(i:Number = 0):String;
        @prototype function charCodeAt(i:Number = 0):Number;
        @prototype function concat(...args):String;
        @prototype function localeCompare(other:* = undefined):int;
        @prototype function match(p:* = undefined):Array;
        @prototype function replace(p:* = undefined, repl:* = undefined):String;
        @prototype function search(p:* = undefined):int;
        @prototype function slice(start:Number = 0, end:Number = 2147483647):String;
        @prototype function split(delim:* = undefined, limit:* = 4294967295.0):Array;
        @prototype function substring(start:Number = 0, end:Number = 2147483647):String;
        @prototype function substr(start:Number = 0, len:Number = 2147483647):String;
        @prototype("toLocaleLowerCase", "toLowerCase") function toLowerCase():String;
        @prototype("toLocaleUpperCase", "toUpperCase") function toUpperCase():String;
        @prototype function toString():String;
        @prototype function valueOf():*;
    }

    [native(cls="ArrayClass", instance="ArrayObject", methods="auto")]
    @slot(12) @index(9) @cinit(prototype)
    public dynamic class Array {
        public function Array(...args);
        public native function get length():uint;
        public native function set length(newLength:uint):void;
        AS3 function join(sep:* = undefined):String;
        AS3 native function pop():*;
        AS3 native function push(...args):uint;
        AS3 function reverse():Array;
        AS3 function concat(...args):Array;
        AS3 function shift():*;
        AS3 function slice(A:* = 0, B:* = 4294967295.0):Array;
        AS3 native function unshift(...args):uint;
        AS3 function splice(...args):*;
        AS3 function sort(...args):*;
        AS3 function sortOn(names:*, options:* = 0, ...rest):*;
        AS3 function indexOf(searchElement:*, fromIndex:* = 0):int;
        AS3 function lastIndexOf(searchElement:*, fromIndex:* = 2147483647):int;
        AS3 function every(callback:Function, thisObject:* = null):Boolean;
        AS3 function filter(callback:Function, thisObject:* = null):Array;
        AS3 function forEach(callback:Function, thisObject:* = null):void;
        AS3 function map(callback:Function, thisObject:* = null):Array;
        AS3 function some(callback:Function, thisObject:* = null):Boolean;

        public static const CASEINSENSITIVE:uint = 1;
        public static const DESCENDING:uint = 2;
        public static const UNIQUESORT:uint = 4;
        public static const RETURNINDEXEDARRAY:uint = 8;
        public static const NUMERIC:uint = 16;
        public static const length:int = 1;

        private static final function _join(o:*, sep:*):String;
        private static final native function _pop(o:*):*;
        private static final native function _reverse(o:*):*;
        private static final native function _concat(o:*, args:Array):Array;
        private static final native function _shift(o:*):*;
        private static final native function _slice(o:*, A:Number, B:Number):Array;
        private static final native function _unshift(o:*, args:Array):uint;
        private static final native function _splice(o:*, args:Array):Array;
        private static final native function _sort(o:*, args:Array):*;
        private static final native function _sortOn(o:*, names:*, options:*):*;
        private static final native function _indexOf(o:*, searchElement:*, fromIndex:int):int;
        private static final native function _lastIndexOf(o:*, searchElement:*, fromIndex:int = 0):int;
        private static final native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static final native function _filter(o:*, callback:Function, thisObject:*):Array;
        private static final native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static final native function _map(o:*, callback:Function, thisObject:*):Array;
        private static final native function _some(o:*, callback:Function, thisObject:*):Boolean;

        @prototype function join(sep:* = undefined):String;
        @prototype function pop():*;
        @prototype function toString():String;
        @prototype function toLocaleString():String;
        @prototype function push(...args):uint;
        @prototype function reverse():*;
        @prototype function concat(...args):Array;
        @prototype function shift():*;
        @prototype function slice(A:* = 0, B:* = 4294967295.0):Array;
        @prototype function unshift(...args):uint;
        @prototype function splice(...args):*;
        @prototype function sort(...args):*;
        @prototype function sortOn(names:*, options:* = 0, ...rest):*;
        @prototype function indexOf(searchElement:*, fromIndex:* = 0):int;
        @prototype function lastIndexOf(searchElement:*, fromIndex:* = 2147483647):int;
        @prototype function every(callback:Function, thisObject:* = null):Boolean;
        @prototype function filter(callback:Function, thisObject:* = null):Array;
        @prototype function forEach(callback:Function, thisObject:* = null):void;
        @prototype function map(callback:Function, thisObject:* = null):Array;
        @prototype function some(callback:Function, thisObject:* = null):Boolean;
    }

    // The global functions, served by the toplevel's natives with the global as receiver.
    [API("673")]
    @handler("Toplevel::bugzilla")
    public native function bugzilla(n:int):Boolean;
    @handler("Toplevel::decodeURI")
    public native function decodeURI(uri:String = "undefined"):String;
    @handler("Toplevel::decodeURIComponent")
    public native function decodeURIComponent(uri:String = "undefined"):String;
    @handler("Toplevel::encodeURI")
    public native function encodeURI(uri:String = "undefined"):String;
    @handler("Toplevel::encodeURIComponent")
    public native function encodeURIComponent(uri:String = "undefined"):String;
    @handler("Toplevel::isNaN")
    public native function isNaN(n:Number = NaN):Boolean;
    @handler("Toplevel::isFinite")
    public native function isFinite(n:Number = NaN):Boolean;
    @handler("Toplevel::parseInt")
    public native function parseInt(s:String = "NaN", radix:int = 0):Number;
    @handler("Toplevel::parseFloat")
    public native function parseFloat(str:String = "NaN"):Number;
    @handler("Toplevel::escape")
    public native function escape(s:String = "undefined"):String;
    @handler("Toplevel::unescape")
    public native function unescape(s:String = "undefined"):String;
    @handler("Toplevel::isXMLName")
    public native function isXMLName(str:* = undefined):Boolean;

    // Stored by the entry script's initialiser (generated until its own body lands,
    // from these values, which the block then carries as defaults).
    @slot(13) @early public const NaN:Number = NaN;
    @slot(14) @again public const Infinity:Number = Infinity;
    @slot(15) @early public const undefined:* = undefined;
}
package __AS3__.vec {
    [native(cls="VectorClass", instance="ObjectVectorObject", methods="auto")]
    @slot(16) @index(10) @cinit(constants)
    public final dynamic class Vector {
        public function Vector();
    }

    [native(cls="ObjectVectorClass", instance="ObjectVectorObject", methods="auto")]
    @slot(17) @index(11) @cinit(prototype)
    internal final dynamic class Vector$object {
        public function Vector$object(length:uint = 0, fixed:Boolean = false);
        private native function get type():Object;
        private native function set type(t:Object):void;
        private function newThisType(length:uint = 0):Vector$object;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...args):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:int):void;
        private function _shift():*;
        AS3 native function unshift(...args):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...items):Vector$object;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$object;
        AS3 native function pop():*;
        AS3 function reverse():Vector$object;
        AS3 function shift():*;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$object;
        AS3 function sort(comparefn:*):Vector$object;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$object;
        AS3 function indexOf(value:Object, from:Number = 0):Number;
        AS3 function lastIndexOf(value:Object, from:Number = 2147483647):Number;

        private static function castToThisType(item:*):Vector$object;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;

        @prototype function toString():String;
        @prototype function toLocaleString():String;
        @prototype function join(separator:* = undefined):String;
        @prototype function concat(...rest):*;
        @prototype function every(callback:*, thisObject:* = undefined):Boolean;
        @prototype function filter(callback:*, thisObject:* = undefined):*;
        @prototype function forEach(callback:*, thisObject:* = undefined):void;
        @prototype function indexOf(value:*, from:* = undefined):Number;
        @prototype function lastIndexOf(value:*, from:* = undefined):Number;
        @prototype function map(callback:*, thisObject:* = undefined):*;
        @prototype function pop():*;
        @prototype function push(...rest):*;
        @prototype function reverse():*;
        @prototype function shift():*;
        @prototype function slice(start:* = undefined, end:* = undefined):*;
        @prototype function some(callback:*, thisObject:* = undefined):Boolean;
        @prototype function sort(compare:*):*;
        @prototype function splice(start:*, deleteCount:*, ...rest):*;
        @prototype function unshift(...rest):*;
    }

    [native(cls="IntVectorClass", instance="IntVectorObject", methods="auto")]
    @slot(18) @index(12) @cinit(prototype)
    internal final dynamic class Vector$int {
        public function Vector$int(length:uint = 0, fixed:Boolean = false);
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...args):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:int):void;
        private function _shift():*;
        AS3 native function unshift(...args):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...items):Vector$int;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$int;
        AS3 native function pop():int;
        AS3 function reverse():Vector$int;
        AS3 function shift():int;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$int;
        AS3 function sort(comparefn:*):Vector$int;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$int;
        AS3 function indexOf(value:int, from:Number = 0):Number;
        AS3 function lastIndexOf(value:int, from:Number = 2147483647):Number;

        private static function castToThisType(item:*):Vector$int;
        private static function newThisType(length:uint = 0):Vector$int;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;

        @prototype function toString():String;
        @prototype function toLocaleString():String;
        @prototype function join(separator:* = undefined):String;
        @prototype function concat(...rest):*;
        @prototype function every(callback:*, thisObject:* = undefined):Boolean;
        @prototype function filter(callback:*, thisObject:* = undefined):*;
        @prototype function forEach(callback:*, thisObject:* = undefined):void;
        @prototype function indexOf(value:*, from:* = undefined):Number;
        @prototype function lastIndexOf(value:*, from:* = undefined):Number;
        @prototype function map(callback:*, thisObject:* = undefined):*;
        @prototype function pop():*;
        @prototype function push(...rest):*;
        @prototype function reverse():*;
        @prototype function shift():*;
        @prototype function slice(start:* = undefined, end:* = undefined):*;
        @prototype function some(callback:*, thisObject:* = undefined):Boolean;
        @prototype function sort(compare:*):*;
        @prototype function splice(start:*, deleteCount:*, ...rest):*;
        @prototype function unshift(...rest):*;
    }

    [native(cls="UIntVectorClass", instance="UIntVectorObject", methods="auto")]
    @slot(19) @index(13) @cinit(prototype)
    internal final dynamic class Vector$uint {
        public function Vector$uint(length:uint = 0, fixed:Boolean = false);
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...args):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:int):void;
        private function _shift():*;
        AS3 native function unshift(...args):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...items):Vector$uint;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$uint;
        AS3 native function pop():uint;
        AS3 function reverse():Vector$uint;
        AS3 function shift():uint;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$uint;
        AS3 function sort(comparefn:*):Vector$uint;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$uint;
        AS3 function indexOf(value:uint, from:Number = 0):Number;
        AS3 function lastIndexOf(value:uint, from:Number = 2147483647):Number;

        private static function castToThisType(item:*):Vector$uint;
        private static function newThisType(length:uint = 0):Vector$uint;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;

        @prototype function toString():String;
        @prototype function toLocaleString():String;
        @prototype function join(separator:* = undefined):String;
        @prototype function concat(...rest):*;
        @prototype function every(callback:*, thisObject:* = undefined):Boolean;
        @prototype function filter(callback:*, thisObject:* = undefined):*;
        @prototype function forEach(callback:*, thisObject:* = undefined):void;
        @prototype function indexOf(value:*, from:* = undefined):Number;
        @prototype function lastIndexOf(value:*, from:* = undefined):Number;
        @prototype function map(callback:*, thisObject:* = undefined):*;
        @prototype function pop():*;
        @prototype function push(...rest):*;
        @prototype function reverse():*;
        @prototype function shift():*;
        @prototype function slice(start:* = undefined, end:* = undefined):*;
        @prototype function some(callback:*, thisObject:* = undefined):Boolean;
        @prototype function sort(compare:*):*;
        @prototype function splice(start:*, deleteCount:*, ...rest):*;
        @prototype function unshift(...rest):*;
    }

    [native(cls="DoubleVectorClass", instance="DoubleVectorObject", methods="auto")]
    @slot(20) @index(14) @cinit(prototype)
    internal final dynamic class Vector$double {
        public function Vector$double(length:uint = 0, fixed:Boolean = false);
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...args):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:int):void;
        private function _shift():*;
        AS3 native function unshift(...args):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...items):Vector$double;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$double;
        AS3 native function pop():Number;
        AS3 function reverse():Vector$double;
        AS3 function shift():Number;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$double;
        AS3 function sort(comparefn:*):Vector$double;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$double;
        AS3 function indexOf(value:Number, from:Number = 0):Number;
        AS3 function lastIndexOf(value:Number, from:Number = 2147483647):Number;

        private static function castToThisType(item:*):Vector$double;
        private static function newThisType(length:uint = 0):Vector$double;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;

        @prototype function toString():String;
        @prototype function toLocaleString():String;
        @prototype function join(separator:* = undefined):String;
        @prototype function concat(...rest):*;
        @prototype function every(callback:*, thisObject:* = undefined):Boolean;
        @prototype function filter(callback:*, thisObject:* = undefined):*;
        @prototype function forEach(callback:*, thisObject:* = undefined):void;
        @prototype function indexOf(value:*, from:* = undefined):Number;
        @prototype function lastIndexOf(value:*, from:* = undefined):Number;
        @prototype function map(callback:*, thisObject:* = undefined):*;
        @prototype function pop():*;
        @prototype function push(...rest):*;
        @prototype function reverse():*;
        @prototype function shift():*;
        @prototype function slice(start:* = undefined, end:* = undefined):*;
        @prototype function some(callback:*, thisObject:* = undefined):Boolean;
        @prototype function sort(compare:*):*;
        @prototype function splice(start:*, deleteCount:*, ...rest):*;
        @prototype function unshift(...rest):*;
    }
}
package tolvane {
    @handler("DescribeTypeClass::describeTypeJSON")
    internal native function describeTypeJSON(o:*, flags:uint):Object;

    // describeType's element templates, built by the initialiser.
    @slot(21) @template("<extendsClass/>") internal const extendsXml:XML;
    @slot(22) @template("<implementsInterface/>") internal const implementsXml:XML;
    @slot(23) @template("<constructor/>") internal const constructorXml:XML;
    @slot(24) @template("<constant/>") internal const constantXml:XML;
    @slot(25) @template("<variable/>") internal const variableXml:XML;
    @slot(26) @template("<accessor/>") internal const accessorXml:XML;
    @slot(27) @template("<method/>") internal const methodXml:XML;
    @slot(28) @template("<parameter/>") internal const parameterXml:XML;
    @slot(29) @template("<metadata/>") internal const metadataXml:XML;
    @slot(30) @template("<arg/>") internal const argXml:XML;
    @slot(31) @template("<type/>") internal const typeXml:XML;
    @slot(32) @template("<factory/>") internal const factoryXml:XML;

    internal function describeParams(x:XML, parameters:Object):void;
    internal function describeMetadata(x:XML, metadata:Array):void;
    internal function finish(e:XML, i:Object):void;
    internal function describeTraits(x:XML, o:Object):void;

    @slot(33) @again public const HIDE_NSURI_METHODS:uint = 0x0001;
    @slot(34) @again public const INCLUDE_BASES:uint = 0x0002;
    @slot(35) @again public const INCLUDE_INTERFACES:uint = 0x0004;
    @slot(36) @again public const INCLUDE_VARIABLES:uint = 0x0008;
    @slot(37) @again public const INCLUDE_ACCESSORS:uint = 0x0010;
    @slot(38) @again public const INCLUDE_METHODS:uint = 0x0020;
    @slot(39) @again public const INCLUDE_METADATA:uint = 0x0040;
    @slot(40) @again public const INCLUDE_CONSTRUCTOR:uint = 0x0080;
    @slot(41) @again public const INCLUDE_TRAITS:uint = 0x0100;
    @slot(42) @again public const USE_ITRAITS:uint = 0x0200;
    @slot(43) @again public const HIDE_OBJECT:uint = 0x0400;
    @slot(44) public const ZINTH10_FLAGS:uint = 0x05FF;

    public function describeType(value:*, flags:uint):XML;
    @handler("DescribeTypeClass::getQualifiedClassName")
    public native function getQualifiedClassName(value:*):String;
    @handler("DescribeTypeClass::getQualifiedSuperclassName")
    public native function getQualifiedSuperclassName(value:*):String;
}
}
