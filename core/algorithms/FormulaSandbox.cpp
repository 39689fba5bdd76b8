/*
 * Supplies the script that CustomMathAlgorithm runs in a new engine before the first formula. The
 * script first takes its own references to the built-ins it needs, then removes global names, and
 * then puts throwing or size-checking functions in place of constructors and prototype methods.
 * The checks work at call time: a size over the limit raises a RangeError and a refused feature a
 * TypeError. Unless the formula catches it, that error comes back as the result of the evaluation
 * and switches the formula off, so the C++ side needs no handling of its own for it.
 */
#include "core/algorithms/FormulaSandbox.h"

namespace FormulaSandbox {

// Removing the global names is not enough, because a function literal still leads to its
// constructor and a pattern literal to the pattern methods; hence the changes to those prototypes.
// Replacements are neither writable nor configurable, so a formula cannot put another function in
// their place. Methods that build long texts are judged by the result: 'ab'.repeat(600000) would
// have 1200000 characters and throws before anything is built, while padStart and padEnd compare
// the requested length. A second run in the same engine would fail at Function.prototype, because
// the first one removes Function.
QString preparationScript()
{
    // Runs once per engine, before any formula. Every replaced built-in keeps the original in a
    // closure the formulas cannot reach.
    static const char *const script = R"JS(
(function (global) {
    'use strict';
    var limit = %1;
    var functionPrototype = Function.prototype;
    var call = functionPrototype.call.bind(functionPrototype.call);
    var reflectApply = Reflect.apply;
    var define = Object.defineProperty;
    var names = Object.getOwnPropertyNames;

    function refuse(what) {
        return function () { throw new TypeError(what + ' not available in formulas'); };
    }
    function tooLarge(what) {
        throw new RangeError(what + ' is too large for a formula (more than ' + limit + ')');
    }
    function sizeOf(value) {
        if (value === null || (typeof value !== 'object' && typeof value !== 'function' && typeof value !== 'string'))
            return 0;
        var length = Number(value.length);
        return length > 0 ? length : 0;
    }
    function replace(target, name, make) {
        var original = target[name];
        if (typeof original !== 'function')
            return;
        define(target, name, { value: make(original), writable: false, configurable: false, enumerable: false });
    }
    // Each call checks the size of its receiver and of every array-like argument first.
    function bounded(what) {
        return function (original) {
            return function () {
                if (sizeOf(this) > limit)
                    tooLarge(what);
                for (var i = 0; i < arguments.length; ++i) {
                    if (typeof arguments[i] === 'object' && sizeOf(arguments[i]) > limit)
                        tooLarge(what);
                }
                return reflectApply(original, this, arguments);
            };
        };
    }
    function withoutPatterns(what) {
        return function (original) {
            return function (pattern) {
                if (pattern !== null && pattern !== undefined && typeof pattern !== 'string' && typeof pattern !== 'number')
                    refuse('Regular expressions are')();
                return reflectApply(bounded(what)(original), this, arguments);
            };
        };
    }

    ['eval', 'Function', 'RegExp', 'ArrayBuffer', 'SharedArrayBuffer', 'DataView', 'Atomics', 'Int8Array', 'Uint8Array',
     'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array', 'Uint32Array', 'Float32Array',
     'Float64Array', 'gc', 'print'].forEach(function (name) {
        try {
            delete global[name];
        } catch (e) {
            define(global, name, { value: undefined, writable: false, configurable: false });
        }
    });

    var functionKinds = [function () {}, function* () {}];
    functionKinds.forEach(function (f) {
        define(Object.getPrototypeOf(f), 'constructor',
               { value: refuse('The Function constructor is'), writable: false, configurable: false });
    });
    var regExpPrototype = Object.getPrototypeOf(/a/);
    names(regExpPrototype).concat(Object.getOwnPropertySymbols(regExpPrototype)).forEach(function (name) {
        var descriptor = Object.getOwnPropertyDescriptor(regExpPrototype, name);
        if (typeof descriptor.value === 'function')
            define(regExpPrototype, name, { value: refuse('Regular expressions are'), writable: false, configurable: false });
    });

    names(Array.prototype).forEach(function (name) {
        if (name !== 'constructor')
            replace(Array.prototype, name, bounded('The array'));
    });
    ['from', 'of'].forEach(function (name) { replace(Array, name, bounded('The array')); });
    names(String.prototype).forEach(function (name) {
        // Those three are bounded by the size of their result, below.
        if (['constructor', 'repeat', 'padStart', 'padEnd'].indexOf(name) >= 0)
            return;
        // These always match a regular expression, made from a text when given one.
        if (['match', 'matchAll', 'search'].indexOf(name) >= 0)
            replace(String.prototype, name, function () { return refuse('Regular expressions are'); });
        else if (['replace', 'replaceAll', 'split'].indexOf(name) >= 0)
            replace(String.prototype, name, withoutPatterns('The text'));
        else
            replace(String.prototype, name, bounded('The text'));
    });
    replace(String.prototype, 'repeat', function (original) {
        return function (count) {
            if (sizeOf(String(this)) * Number(count) > limit)
                tooLarge('The text');
            return call(original, this, count);
        };
    });
    ['padStart', 'padEnd'].forEach(function (name) {
        replace(String.prototype, name, function (original) {
            return function (length, filler) {
                if (Number(length) > limit)
                    tooLarge('The text');
                return call(original, this, length, filler);
            };
        });
    });
    replace(functionPrototype, 'apply', function (original) {
        return function (self, list) {
            if (sizeOf(list) > limit)
                tooLarge('The argument list');
            return reflectApply(original, this, arguments);
        };
    });
    ['apply', 'construct'].forEach(function (name) { replace(Reflect, name, bounded('The argument list')); });
    // The parser does not check its stack: an array of some 550000 values ends the process, and a
    // text within the limit holds at most half as many.
    replace(JSON, 'parse', function (original) {
        return function (text, reviver) {
            if (sizeOf(String(text)) > limit)
                tooLarge('The text');
            return reflectApply(original, JSON, arguments);
        };
    });
    replace(JSON, 'stringify', function (original) {
        return function (value, replacer, space) {
            var own = typeof replacer === 'function' ? replacer : null;
            return call(original, JSON, value, function (key, item) {
                if (sizeOf(item) > limit)
                    tooLarge('The value');
                return own ? call(own, this, key, item) : item;
            }, space);
        };
    });

})(this);
)JS";
    // The limit goes into the script as the plain digits 1000000, since %1 without an L is
    // formatted without group separators, which would break the syntax. Each %1 in the text would
    // be replaced, so the script must not use that sequence for anything else, and it has to stay
    // within Latin-1. The outer function returns nothing, so a successful run yields undefined; an
    // exception that leaves it is what prepareEngine() sees as an error. When a built-in is added
    // to the script, the helpers above it must still be defined first, because replacement starts
    // as soon as the script reaches the call.
    return QString::fromLatin1(script).arg(MaxElements);
}

} // namespace FormulaSandbox
