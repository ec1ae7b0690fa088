import { useId, type ComponentProps, type ReactNode } from "react";

type InputProps = Omit<ComponentProps<"input">, "id" | "prefix">;

/**
 * A labelled input: the field label above a text field, tied together so the label names the
 * input. `before` and `after` sit on the input's row (a currency, a note); `inputClassName` sizes
 * the input and sets its background (surface2 unless written otherwise), `labelClassName` adds to
 * the label's look.
 */
export function TextField({
  label,
  before,
  after,
  className,
  labelClassName = "",
  inputClassName = "w-full px-3 py-2",
  ...input
}: InputProps & {
  label: ReactNode;
  before?: ReactNode;
  after?: ReactNode;
  labelClassName?: string;
  inputClassName?: string;
}) {
  const id = useId();
  const field = <input id={id} {...input} className={`text-field ${inputClassName}`} />;
  return (
    <div className={className}>
      <label htmlFor={id} className={`field-label ${labelClassName}`}>
        {label}
      </label>
      {before || after ? (
        <div className="flex items-center gap-2">
          {before}
          {field}
          {after}
        </div>
      ) : (
        field
      )}
    </div>
  );
}
