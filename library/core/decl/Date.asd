// Script 3: Date, a compiled shell over the core's DateClass and DateObject:
// the natives compute, the compiled methods route, count arguments and convert.
@index(3) @init(classes)
script {
package {
    [native(cls="DateClass", instance="DateObject", methods="auto", customconstruct="true")]
    @index(33) @placeholder(bodies) @cinit(prototype)
    public final dynamic class Date {
        public function Date(year:* = undefined, month:* = undefined, date:* = undefined, hours:* = undefined,
                             minutes:* = undefined, seconds:* = undefined, ms:* = undefined);

        AS3 native function valueOf():Number;
        private native function _toString(index:int):String;
        private native function _setTime(value:Number):Number;
        private native function _get(index:int):Number;
        AS3 function setTime(t:* = undefined):Number;
        AS3 function toString():String;
        AS3 function toDateString():String;
        AS3 function toTimeString():String;
        AS3 function toLocaleString():String;
        AS3 function toLocaleDateString():String;
        AS3 function toLocaleTimeString():String;
        AS3 function toUTCString():String;
        AS3 native function getUTCFullYear():Number;
        AS3 native function getUTCMonth():Number;
        AS3 native function getUTCDate():Number;
        AS3 native function getUTCDay():Number;
        AS3 native function getUTCHours():Number;
        AS3 native function getUTCMinutes():Number;
        AS3 native function getUTCSeconds():Number;
        AS3 native function getUTCMilliseconds():Number;
        AS3 native function getFullYear():Number;
        AS3 native function getMonth():Number;
        AS3 native function getDate():Number;
        AS3 native function getDay():Number;
        AS3 native function getHours():Number;
        AS3 native function getMinutes():Number;
        AS3 native function getSeconds():Number;
        AS3 native function getMilliseconds():Number;
        AS3 native function getTimezoneOffset():Number;
        AS3 native function getTime():Number;
        private native function _setFullYear(...rest):Number;
        private native function _setMonth(...rest):Number;
        private native function _setDate(...rest):Number;
        private native function _setHours(...rest):Number;
        private native function _setMinutes(...rest):Number;
        private native function _setSeconds(...rest):Number;
        private native function _setMilliseconds(...rest):Number;
        private native function _setUTCFullYear(...rest):Number;
        private native function _setUTCMonth(...rest):Number;
        private native function _setUTCDate(...rest):Number;
        private native function _setUTCHours(...rest):Number;
        private native function _setUTCMinutes(...rest):Number;
        private native function _setUTCSeconds(...rest):Number;
        private native function _setUTCMilliseconds(...rest):Number;
        @arguments AS3 function setFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        @arguments AS3 function setMonth(month:* = undefined, date:* = undefined):Number;
        @arguments AS3 function setDate(date:* = undefined):Number;
        @arguments AS3 function setHours(hour:* = undefined, min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @arguments AS3 function setMinutes(min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @arguments AS3 function setSeconds(sec:* = undefined, ms:* = undefined):Number;
        @arguments AS3 function setMilliseconds(ms:* = undefined):Number;
        @arguments AS3 function setUTCFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        @arguments AS3 function setUTCMonth(month:* = undefined, date:* = undefined):Number;
        @arguments AS3 function setUTCDate(date:* = undefined):Number;
        @arguments AS3 function setUTCHours(hour:* = undefined, min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @arguments AS3 function setUTCMinutes(min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @arguments AS3 function setUTCSeconds(sec:* = undefined, ms:* = undefined):Number;
        @arguments AS3 function setUTCMilliseconds(ms:* = undefined):Number;
        public function get fullYear():Number;
        public function set fullYear(value:Number):void;
        public function get month():Number;
        public function set month(value:Number):void;
        public function get date():Number;
        public function set date(value:Number):void;
        public function get hours():Number;
        public function set hours(value:Number):void;
        public function get minutes():Number;
        public function set minutes(value:Number):void;
        public function get seconds():Number;
        public function set seconds(value:Number):void;
        public function get milliseconds():Number;
        public function set milliseconds(value:Number):void;
        public function get fullYearUTC():Number;
        public function set fullYearUTC(value:Number):void;
        public function get monthUTC():Number;
        public function set monthUTC(value:Number):void;
        public function get dateUTC():Number;
        public function set dateUTC(value:Number):void;
        public function get hoursUTC():Number;
        public function set hoursUTC(value:Number):void;
        public function get minutesUTC():Number;
        public function set minutesUTC(value:Number):void;
        public function get secondsUTC():Number;
        public function set secondsUTC(value:Number):void;
        public function get millisecondsUTC():Number;
        public function set millisecondsUTC(value:Number):void;
        public function get time():Number;
        public function set time(value:Number):void;
        public function get timezoneOffset():Number;
        public function get day():Number;
        public function get dayUTC():Number;

        public static const length:int = 7;
        public static final native function parse(s:*):Number;
        public static final native function UTC(year:*, month:*, date:* = 1, hours:* = 0, minutes:* = 0,
                                                seconds:* = 0, ms:* = 0, ...rest):Number;

        // The prototype functions, in the order the class initialiser installs them.
        @prototype function setTime(t:* = undefined):Number;
        @prototype function valueOf():*;
        @prototype function toString():String;
        @prototype function toDateString():String;
        @prototype function toTimeString():String;
        @prototype function toLocaleString():String;
        @prototype function toLocaleDateString():String;
        @prototype function toLocaleTimeString():String;
        @prototype function toUTCString():String;
        @prototype function getUTCFullYear():Number;
        @prototype function getUTCMonth():Number;
        @prototype function getUTCDate():Number;
        @prototype function getUTCDay():Number;
        @prototype function getUTCHours():Number;
        @prototype function getUTCMinutes():Number;
        @prototype function getUTCSeconds():Number;
        @prototype function getUTCMilliseconds():Number;
        @prototype function getFullYear():Number;
        @prototype function getMonth():Number;
        @prototype function getDate():Number;
        @prototype function getDay():Number;
        @prototype function getHours():Number;
        @prototype function getMinutes():Number;
        @prototype function getSeconds():Number;
        @prototype function getMilliseconds():Number;
        @prototype function getTimezoneOffset():Number;
        @prototype function getTime():Number;
        @prototype @arguments function setFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        @prototype @arguments function setMonth(month:* = undefined, date:* = undefined):Number;
        @prototype @arguments function setDate(date:* = undefined):Number;
        @prototype @arguments function setHours(hour:* = undefined, min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @prototype @arguments function setMinutes(min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @prototype @arguments function setSeconds(sec:* = undefined, ms:* = undefined):Number;
        @prototype @arguments function setMilliseconds(ms:* = undefined):Number;
        @prototype @arguments function setUTCFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        @prototype @arguments function setUTCMonth(month:* = undefined, date:* = undefined):Number;
        @prototype @arguments function setUTCDate(date:* = undefined):Number;
        @prototype @arguments function setUTCHours(hour:* = undefined, min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @prototype @arguments function setUTCMinutes(min:* = undefined, sec:* = undefined, ms:* = undefined):Number;
        @prototype @arguments function setUTCSeconds(sec:* = undefined, ms:* = undefined):Number;
        @prototype @arguments function setUTCMilliseconds(ms:* = undefined):Number;
    }
}
}
