// Script 1: Error, the eleven native error classes, then the three of zinth.errors,
// created in this order (EOFError before MemoryError, whatever their indices).
// Each class initialiser names its prototype; the script's initialiser names the
// prototypes of the three zinth.errors classes.
@index(1)
script {
package {
    [native(cls="ErrorClass", instance="ErrorObject", methods="auto")]
    @index(17)
    public dynamic class Error {
        public var message:*;
        public var name:*;
        private var _errorID:int;
        public function Error(message:* = "", id:* = 0);
        public native function getStackTrace():String;
        public function get errorID():int;

        public static const length:int = 1;
        public static final native function getErrorMessage(index:int):String;
        // Its activation holds the call's values for the replacement
        // function, a closure over (Error, the activation) that the native
        // replace calls once for each placeholder of the message.
        @activation(init) { var index:uint; var type:Class; var rest:Array; var replace:*; }
        @lazyName("Error") @lazyName("RegExp") @lazyString("%[0-9]") @lazyString("g")
        public static final function throwError(type:Class, index:uint, ...rest):*;
        @lazyString("1") @lazyString("2") @lazyString("3") @lazyString("4") @lazyString("5") @lazyString("6")
        @lazyString("")
        @nested function replacement(match:*, p2:*, p3:*):*;

        @prototype function toString():String;
    }

    [native(cls="DefinitionErrorClass", instance="DefinitionErrorObject", methods="auto")]
    @index(18)
    public dynamic class DefinitionError extends Error {
        public function DefinitionError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="EvalErrorClass", instance="EvalErrorObject", methods="auto")]
    @index(19)
    public dynamic class EvalError extends Error {
        public function EvalError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="RangeErrorClass", instance="RangeErrorObject", methods="auto")]
    @index(20)
    public dynamic class RangeError extends Error {
        public function RangeError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="ReferenceErrorClass", instance="ReferenceErrorObject", methods="auto")]
    @index(21)
    public dynamic class ReferenceError extends Error {
        public function ReferenceError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="SecurityErrorClass", instance="SecurityErrorObject", methods="auto")]
    @index(22)
    public dynamic class SecurityError extends Error {
        public function SecurityError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="SyntaxErrorClass", instance="SyntaxErrorObject", methods="auto")]
    @index(23)
    public dynamic class SyntaxError extends Error {
        public function SyntaxError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="TypeErrorClass", instance="TypeErrorObject", methods="auto")]
    @index(24)
    public dynamic class TypeError extends Error {
        public function TypeError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="URIErrorClass", instance="URIErrorObject", methods="auto")]
    @index(25)
    public dynamic class URIError extends Error {
        public function URIError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="VerifyErrorClass", instance="VerifyErrorObject", methods="auto")]
    @index(26)
    public dynamic class VerifyError extends Error {
        public function VerifyError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="UninitializedErrorClass", instance="UninitializedErrorObject", methods="auto")]
    @index(27)
    public dynamic class UninitializedError extends Error {
        public function UninitializedError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="ArgumentErrorClass", instance="ArgumentErrorObject", methods="auto")]
    @index(28)
    public dynamic class ArgumentError extends Error {
        public function ArgumentError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }
}
package zinth.errors {
    @index(29)
    public dynamic class IOError extends Error {
        public function IOError(message:String = "", id:int = 0);
    }

    @index(31)
    public dynamic class EOFError extends IOError {
        public function EOFError(message:String = "", id:int = 0);
    }

    @index(30)
    public dynamic class MemoryError extends Error {
        public function MemoryError(message:String = "", id:int = 0);
    }
}
}
